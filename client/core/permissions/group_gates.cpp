/*
 * Decides by group masks in project properties whether a link's session may use a feature, and
 * builds extended-storage objects behind one of these gates. The group checks find the session,
 * read the property from the project store and compare its mask with the session's group mask; a
 * missing session or store, or a throw on the way, answers false. Creation asks the gate, checks
 * the client folder, then makes and configures the object. The caller's pointer is filled last, so
 * it stays null on every earlier error.
 */
#include "client/core/permissions/group_gates.h"

#include <memory>

#include "client/core/records/frec.h"
#include "client/core/errors/global_errors.h"
#include "client/core/permissions/permission_mask.h"
#include "client/core/permissions/rooted_storage.h"
#include "client/core/project/extended_storage_root.h"
#include "client/core/project/project_services.h"
#include "client/core/project/project_map.h"
#include "client/core/link/server_link.h"
#include "platform/files/containment.h"

namespace {

std::shared_ptr<CQvUserSession> SessionOf(const CRemApiLinkXPtr& link) { return UserSessionOf(link); }

// The project property's value; false when the project store is gone.
bool ReadProjectProperty(const CRemApiLinkXPtr& link, const CBstr& name, CBstr& value) {
  RefPtr<CProjectData> data(static_cast<CProjectData*>(nullptr));
  if (FAILED(FindProjectDataOfSession(link, data))) return false;
  CFrec properties(data->DATACONST);
  properties.ReadRecord();
  value = properties.Get(name);
  return true;
}

constexpr LONG kNoPermission = 1300;
constexpr UINT kExtendedStorageRefusedMessage = 289;

// Raises the elevation flag for its life and puts the earlier value back
// on every way out.
class ElevationScope {
 public:
  // The flag is held by reference, so its owner must outlive the scope. The earlier value comes
  // back rather than 0, so that an inner scope on the same flag does not end an outer one's
  // elevation.
  explicit ElevationScope(BYTE& flag) : flag_(flag), earlier_(flag) { flag_ = 1; }
  ~ElevationScope() { flag_ = earlier_; }
  ElevationScope(const ElevationScope&) = delete;
  ElevationScope& operator=(const ElevationScope&) = delete;

 private:
  BYTE& flag_;
  BYTE earlier_;
};

bool IsElevatedOrPrivileged(CQvUserSession& session) {
  return session.ElevationFlag() != 0 || session.PrivilegedFlag() != 0;
}

}  // namespace

HRESULT FindProjectDataOfSession(const CRemApiLinkXPtr& link, RefPtr<CProjectData>& data) {
  const auto session = SessionOf(link);
  if (!session) return FindProjectData(CBstr(), CBstr(), data);
  return FindProjectData(session->ProjectKey(), session->UserName(), data);
}

bool IsExtendedStorageAllowedByGroups(const CRemApiLinkXPtr& link) {
  const auto session = SessionOf(link);
  if (!session) return false;
  try {
    CBstr mask;
    if (!ReadProjectProperty(link, CBstr(u"ALLOW_EXTENDED_STORAGE"), mask)) return false;
    // Asked after the property is read, so even a raised flag gets false when the project store is
    // gone. An empty mask leaves the feature to the two flags alone. Mask "4" (group 1) and a user
    // mask "C" (groups 0 and 1) share group 1, which allows it.
    if (IsElevatedOrPrivileged(*session)) return true;
    return !mask.IsEmpty() && PermissionMasksIntersect(mask, session->Group());
  } catch (...) {
    return false;
  }
}

bool IsExtendedStorageAllowed(const CRemApiLinkXPtr& link) {
  const auto session = SessionOf(link);
  if (!session) return false;
  if (IsExtendedStorageAllowedByGroups(link)) return true;
  // The site parameter is a second way in, looked at only after the groups have refused: it can
  // grant the storage but not withdraw it.
  const auto* login = dynamic_cast<const CLoginInfo*>(session->LoginInfo());
  if (!login) return false;
  CBstr disabled;
  login->GetParam(CBstr(u"DISABLE_EXTENDED_STORAGE"), disabled);
  return disabled.EqualsNoCase(CBstr(u"N"));
}

bool IsAllowedByGroupProperty(const CBstr& propertyName, const CRemApiLinkXPtr& link) {
  const auto session = SessionOf(link);
  if (!session) return false;
  try {
    CBstr mask;
    if (!ReadProjectProperty(link, propertyName, mask) || mask.IsEmpty()) return false;
    // The mask lists who is shut out, the reverse of ALLOW_EXTENDED_STORAGE. With mask "8" (group
    // 0) a user mask "4" (group 1) passes, while "C" (groups 0 and 1) needs one of the flags. An
    // empty mask has already answered false, whatever the flags say.
    if (!PermissionMasksIntersect(mask, session->Group())) return true;
    return IsElevatedOrPrivileged(*session);
  } catch (...) {
    return false;
  }
}

HRESULT RefuseExtendedStorage() {
  return Global::MakeQvError(kNoPermission, kExtendedStorageRefusedMessage, IID_NULL, IID_NULL);
}

HRESULT CreateExtendedStorage(const CBstr& serverPath, const CBstr& clientPath, const CRemApiLinkXPtr& link,
                              IDispatch** storage, bool skipCheck, IUnknown* owner) {
  return CreateExtendedStorageWithRoot(serverPath, clientPath, link, storage, skipCheck, owner, CBstr());
}

HRESULT CreateExtendedStorageWithRoot(const CBstr& serverPath, const CBstr& clientPath, const CRemApiLinkXPtr& link,
                                      IDispatch** storage, bool skipCheck, IUnknown* owner, const CBstr& root) {
  if (!storage) return E_POINTER;
  *storage = nullptr;
  const auto session = SessionOf(link);
  // skipCheck waives the session along with the permission, so session may be null from here on.
  // The folder check below applies either way.
  if (!skipCheck && (!session || !IsExtendedStorageAllowed(link))) {
    return RefuseExtendedStorage();
  }
  // The client folder is joined with server names later; it must be a
  // plain absolute folder, which a parent step or a stream would not be.
  if (!clientPath.IsEmpty() && qv::sys::CheckLocalFolder(clientPath.View()) != qv::sys::PathRefusal::kNone) {
    return E_INVALIDARG;
  }
  std::shared_ptr<IExtendedStorageObject> object;
  HRESULT hr = ProjectServiceMaker()->CreateExtendedStorage(owner, link, object);
  if (FAILED(hr)) return hr;
  if (!object) return E_FAIL;
  if (!root.IsEmpty()) {
    // A maker whose storages cannot fall back would hand out one that
    // silently loads nothing for a run: refused instead.
    auto* const rooted = dynamic_cast<IExtendedStorageRoot*>(object.get());
    if (!rooted) return E_NOINTERFACE;
    if (FAILED(hr = rooted->SetRoot(root))) return hr;
  }
  if (!clientPath.IsEmpty()) {
    hr = object->SetClientPath(clientPath);
    if (FAILED(hr)) return hr;
  }
  if (!serverPath.IsEmpty()) {
    // Declared outside the elevation scope, which refers to a flag inside the login. The session
    // comes first, then the login of the link's context; with neither, the path is set without
    // elevation.
    const std::shared_ptr<ILoginInfo> login =
        session ? std::shared_ptr<ILoginInfo>(session)
                : std::shared_ptr<ILoginInfo>(link.Context() ? link.Context()->loginInfo.Get() : nullptr);
    if (login) {
      const ElevationScope elevated(login->ElevationFlag());
      object->SetServerPath(serverPath);
    } else {
      object->SetServerPath(serverPath);
    }
  }
  return object->QueryDispatch(storage);
}
