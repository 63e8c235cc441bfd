#pragma once
// What the header hands the controller to sign in with. Never the login
// password: the controller gets the session's authentication token (a
// fresh one, asked of the connection for this run), or, on a site that
// signs in through an external approval service, an approval token and
// an empty password.
#include "client/core/link/login_info.h"

namespace qv::test_lab {

enum class HeaderCredentials {
  kAuthenticationToken,
  kApprovalToken,
};

// The approval road when the site's EXTERNAL_AUTH_MODE is yes and its
// EXTERNAL_AUTH_TYPE is "ZRN" (any case), unless ENABLE_CSE_V1 is yes;
// the token road otherwise (without login information too). A parameter
// is yes when its value is "Y" in any case.
HeaderCredentials ChooseHeaderCredentials(const CLoginInfo* login);

}  // namespace qv::test_lab
