#pragma once
// What the users and groups sections ask of the session: who the current
// user is, his groups, and the site parameter that lets him change other
// users' properties.
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"

namespace qv::customization {

struct SessionUser {
  CBstr name;
  // The user's group mask as the project connection gave it.
  CBstr mask;
  // ALLOW_UPDATE_USER_PROPERTIES_FROM_CUSTOMIZATION is "Y".
  bool mayUpdateOthers = false;

  bool Is(const CBstr& userName) const { return !name.IsEmpty() && name.EqualsNoCase(userName); }
  // In group 0, the administrators' bit.
  bool InGroupZero() const;
};

// Empty (nobody, no groups) without a user session.
SessionUser SessionUserOf(const CRemApiLinkXPtr& link);

}  // namespace qv::customization
