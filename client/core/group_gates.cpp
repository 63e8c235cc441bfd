/*
 * Answers whether the user behind a link may use a feature, by comparing the session's group with
 * a mask kept in a project property. The three checks start from SessionOf and refuse when there
 * is no session. Masks come through ReadProjectProperty, and an exception while reading or
 * comparing them counts as a refusal.
 */
#include "client/core/group_gates.h"

#include "client/core/frec.h"
#include "client/core/permission_mask.h"
#include "client/core/project_map.h"
#include "client/core/server_link.h"

namespace {

CQvUserSession* SessionOf(const CRemApiLinkXPtr& link) {
  return link.Context() ? link.Context()->userSession.get() : nullptr;
}

// The project property's value; false when the project store is gone.
bool ReadProjectProperty(const CRemApiLinkXPtr& link, const CBstr& name, CBstr& value) {
  RefPtr<CProjectData> data(static_cast<CProjectData*>(nullptr));
  if (FAILED(FindProjectDataOfSession(link, data))) return false;
  CFrec properties(data->DATACONST);
  properties.ReadRecord();
  value = properties.Get(name);
  return true;
}

bool IsElevatedOrPrivileged(CQvUserSession& session) {
  return session.ElevationFlag() != 0 || session.PrivilegedFlag() != 0;
}

}  // namespace

HRESULT FindProjectDataOfSession(const CRemApiLinkXPtr& link, RefPtr<CProjectData>& data) {
  CQvUserSession* session = SessionOf(link);
  // Without a session the lookup is still made, with an empty project key and user name.
  if (!session) return FindProjectData(CBstr(), CBstr(), data);
  return FindProjectData(session->ProjectKey(), session->UserName(), data);
}

bool IsExtendedStorageAllowedByGroups(const CRemApiLinkXPtr& link) {
  CQvUserSession* session = SessionOf(link);
  if (!session) return false;
  try {
    CBstr mask;
    // The property is read before the privileges are tested, so even an elevated user is refused
    // when the project store is gone.
    if (!ReadProjectProperty(link, CBstr(u"ALLOW_EXTENDED_STORAGE"), mask)) return false;
    if (IsElevatedOrPrivileged(*session)) return true;
    // An empty mask admits no group; only the elevated or privileged users above get past it.
    return !mask.IsEmpty() && PermissionMasksIntersect(mask, session->Group());
  } catch (...) {
    return false;
  }
}

bool IsExtendedStorageAllowed(const CRemApiLinkXPtr& link) {
  CQvUserSession* session = SessionOf(link);
  if (!session) return false;
  if (IsExtendedStorageAllowedByGroups(link)) return true;
  const auto* login = dynamic_cast<const CLoginInfo*>(session->LoginInfo());
  if (!login) return false;
  CBstr disabled;
  login->GetParam(CBstr(u"DISABLE_EXTENDED_STORAGE"), disabled);
  // Only an explicit "N", in either case, grants the use; any other value refuses it.
  return disabled.EqualsNoCase(CBstr(u"N"));
}

bool IsAllowedByGroupProperty(const CBstr& propertyName, const CRemApiLinkXPtr& link) {
  CQvUserSession* session = SessionOf(link);
  if (!session) return false;
  try {
    CBstr mask;
    if (!ReadProjectProperty(link, propertyName, mask) || mask.IsEmpty()) return false;
    // Here the mask lists the groups held back: a user outside it is allowed, one inside it only
    // when elevated or privileged. An empty mask has already refused everyone.
    if (!PermissionMasksIntersect(mask, session->Group())) return true;
    return IsElevatedOrPrivileged(*session);
  } catch (...) {
    return false;
  }
}
