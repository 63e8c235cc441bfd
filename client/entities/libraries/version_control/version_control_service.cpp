/*
 * Sends the version-control requests of one bound entity to the server and brings the project's
 * data cache in line with the answers. RequestHead starts a request, the member adds its own
 * fields, and Guarded turns a thrown error into an HRESULT. The check-in, check-out and undo
 * members pass the answer to ApplyAnswer. Versions reads many records and stores them itself, and
 * VersionsRelationsToBaselines returns the answer text without touching the cache. Link, entity
 * and column prefix come in with the binding on each call.
 */
#include "client/entities/libraries/version_control/version_control_service.h"

#include <memory>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/link/user_session.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/permissions/user_action.h"
#include "client/core/project/project_data.h"
#include "client/core/records/frec.h"
#include "client/core/values/variant_list.h"
#include "client/entities/libraries/version_control/server_calls.h"
#include "client/entities/libraries/version_control/version_data.h"
#include "client/framework/entity_object/qv_base_field.h"
#include "client/framework/extensions/entity_by_key.h"
#include "platform/com/com_ptr.h"
#include "platform/text/case.h"

namespace {

constexpr LONG kNotPermitted = 1002;
constexpr UINT kOtherUsersCheckout = 436;

HRESULT Error(const qv::ComError& error) { return versions::KeptError(error, CLSID_VersionControl, IID_IVersionControl); }

// The entity's key; its domain, project and table name every key made here.
std::unique_ptr<CExtensibleID> KeyOf(const VersionControlBinding& bound) {
  return CExtensibleID::Parse(bound.entity->GetKeyText());
}

CFrec RequestHead(const VersionControlBinding& bound) {
  CFrec request;
  request.Add(u"TABLE_NAME", bound.entity->TableName());
  const std::unique_ptr<CExtensibleID> key = KeyOf(bound);
  // When KeyOf gives no key, the request still goes out, with OBJKEY -1. ApplyAnswer and Versions
  // refuse such an entity with E_UNEXPECTED.
  request.AddLong(u"OBJKEY", key ? key->GetId() : -1);
  return request;
}

// The version number a record's FIELDS give under the table's prefix.
LONG VersionOf(const VersionControlBinding& bound, const CBstr& fields) {
  // FIELDS is a record text of its own, so it is parsed and moved to its first record before a
  // value is read.
  CFrec values(fields);
  values.ReadRecord();
  return values.GetLong(VersionColumnName(bound.columnPrefix, u"VC_VERSION_NUMBER"));
}

// Runs a member's server call; a COM error of it keeps its description.
template <class Body>
HRESULT Guarded(Body body) {
  // Exceptions stop here and become an HRESULT. The body's own return value passes through
  // unchanged, so the refusal in UndoCheckout keeps its code.
  try {
    return body();
  } catch (const qv::ComError& error) {
    return Error(error);
  } catch (...) {
    return versions::UnknownError(CLSID_VersionControl, IID_IVersionControl);
  }
}

}  // namespace

HRESULT CVersionControlService::ApplyAnswer(const VersionControlBinding& bound, const CBstr& answer) {
  RefPtr<CProjectData> project;
  HRESULT hr = FindProjectDataOfSession(bound.link, project);
  if (FAILED(hr)) return hr;
  const std::unique_ptr<CExtensibleID> key = KeyOf(bound);
  if (!project || !key) return E_UNEXPECTED;
  CFrec read(answer);
  read.ReadRecord();
  const CBstr fields = read.Get(u"FIELDS");
  const LONG id = read.GetLong(u"ID");
  // The versioned key takes its id from the answer, while the plain key below keeps the entity's
  // own id. With entity id 12 and an answer of ID 40 at version 3, the same fields go under id 40
  // version 3 and under plain id 12.
  const CVersionedID versioned(key->GetDomain(), key->GetProject(), id, key->GetType(), VersionOf(bound, fields));
  project->PutDataCacheEntry(bound.entity->TableName(), versioned.ToString(), fields);
  // Built anew from the parts, because key itself can be a CVersionedID.
  const CExtensibleID plain(key->GetDomain(), key->GetProject(), key->GetId(), key->GetType());
  project->PutDataCacheEntry(bound.entity->TableName(), plain.ToString(), fields);
  return S_OK;
}

bool CVersionControlService::CanForceUndoCheckout(const CRemApiLinkXPtr& link) {
  bool permitted = false;
  return SUCCEEDED(IsUserActionEnabled(link, CBstr(u"ac_force_undo_checkout"), permitted)) && permitted;
}

HRESULT CVersionControlService::CheckIn(const VersionControlBinding& bound, const CBstr& comment) {
  return Guarded([&] {
    CFrec request = RequestHead(bound);
    request.Add(u"COMMENTS", comment);
    CBstr answer;
    versions::Call(bound.link, &IQvServerApi::CheckIn, request, answer);
    // The HRESULT of ApplyAnswer is not passed on: once the server call has returned, the member
    // reports S_OK even if ApplyAnswer returned a failure. The other members that call it do the
    // same.
    ApplyAnswer(bound, answer);
    return S_OK;
  });
}

HRESULT CVersionControlService::CheckOut(const VersionControlBinding& bound, const CBstr& comment) {
  return Guarded([&] {
    CFrec request = RequestHead(bound);
    // An entity that stands for an older version is checked out at it.
    const std::unique_ptr<CExtensibleID> key = KeyOf(bound);
    const auto* versioned = dynamic_cast<const CVersionedID*>(key.get());
    // A key at version 3 sends 3; a plain key, or none, sends -1.
    request.AddLong(u"VERSION", versioned ? versioned->GetVersion() : -1);
    request.Add(u"COMMENTS", comment);
    CBstr answer;
    versions::Call(bound.link, &IQvServerApi::CheckOut, request, answer);
    ApplyAnswer(bound, answer);
    return S_OK;
  });
}

// Reads the holder of the check-out from the entity's version columns and compares it with the
// session's user. The undo request is sent only when the two match or the user may force it;
// otherwise the call ends with the error and the cache stays as it was.
HRESULT CVersionControlService::UndoCheckout(const VersionControlBinding& bound) {
  return Guarded([&] {
    const CFrec request = RequestHead(bound);
    CComObject<CVersionData>* data = nullptr;
    HRESULT hr = CComObject<CVersionData>::CreateInstance(&data);
    if (FAILED(hr) || !data) return FAILED(hr) ? hr : E_OUTOFMEMORY;
    // A new CComObject starts with a reference count of zero. This pointer takes the first
    // reference, so the early returns below also free the object.
    const CComPtr<IVersionData> held(static_cast<IVersionData*>(data));
    data->Initialize(bound.link, bound.entity, bound.columnPrefix);
    CBstr holder;
    if (FAILED(hr = data->GetFieldString(u"VC_CHECKOUT_USER_NAME", holder))) return hr;
    const auto session = UserSessionOf(bound.link);
    // Without a session nobody counts as the holder, and the force permission decides. Case is
    // ignored, so "Anna" and "ANNA" are the same user.
    const bool mine = session && qv::text::EqualsNoCase(holder.View(), session->UserName().View());
    if (!mine && !CanForceUndoCheckout(bound.link)) {
      return Global::MakeQvError(kNotPermitted, kOtherUsersCheckout, CLSID_VersionControl, IID_IVersionControl);
    }
    CBstr answer;
    versions::Call(bound.link, &IQvServerApi::UndoCheckout, request, answer);
    ApplyAnswer(bound, answer);
    return S_OK;
  });
}

// Collects the versions in a local list and hands it over only at the end, so a failure on the way
// leaves the caller's pointer null. Records stored before the failure stay in the data cache.
HRESULT CVersionControlService::Versions(const VersionControlBinding& bound, IList** versions) {
  if (!versions) return E_POINTER;
  *versions = nullptr;
  CComPtr<IList> list;
  HRESULT hr = CVariantList::CreateList(&list);
  if (FAILED(hr)) return hr;
  RefPtr<CProjectData> project;
  if (FAILED(hr = FindProjectDataOfSession(bound.link, project))) return hr;
  const std::unique_ptr<CExtensibleID> key = KeyOf(bound);
  if (!project || !key) return E_UNEXPECTED;
  CFrec request = RequestHead(bound);
  request.Add(u"VERSION_NUMBER", CBstr());
  CBstr answer;
  hr = Guarded([&] {
    // The parameter named versions does not hide the namespace here, because a name before :: is
    // looked up among namespaces and types only.
    versions::Call(bound.link, &IQvServerApi::GetVersions, request, answer);
    return S_OK;
  });
  if (FAILED(hr)) return hr;
  CFrec read(answer);
  CRemApiLinkXPtr link = bound.link;
  while (read.ReadRecord() == 1) {
    // A record without an ID or with empty FIELDS is passed over, so the list can be shorter than
    // the answer.
    if (!read.Exists(u"ID")) continue;
    const CBstr fields = read.Get(u"FIELDS");
    if (fields.IsEmpty()) continue;
    const CVersionedID versioned(key->GetDomain(), key->GetProject(), read.GetLong(u"ID"), key->GetType(),
                                 VersionOf(bound, fields));
    // Stored before the lookup by the same key, so the entry is already in place when the entity
    // is asked for.
    project->PutDataCacheEntry(bound.entity->TableName(), versioned.ToString(), fields);
    CComPtr<IDispatch> entity;
    if (FAILED(hr = GetEntityByExtensibleKey(versioned, link, &entity))) return hr;
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_DISPATCH;
    // The variant only borrows the pointer and is not cleared; entity gives up its reference at
    // the end of this turn.
    item.pdispVal = entity.get();
    if (FAILED(hr = list->Add(item))) return hr;
  }
  *versions = list.Detach();
  return S_OK;
}

HRESULT CVersionControlService::CheckInAndOverrideLastVersion(const VersionControlBinding& bound,
                                                              const CBstr& comment) {
  return Guarded([&] {
    CFrec request = RequestHead(bound);
    request.Add(u"COMMENTS", comment);
    CBstr answer;
    versions::CallNamed(bound.link, u"CheckInAndOverrideLastVersion", request, answer);
    ApplyAnswer(bound, answer);
    return S_OK;
  });
}

HRESULT CVersionControlService::VersionsRelationsToBaselines(const VersionControlBinding& bound, CBstr& text) {
  text = CBstr();
  return Guarded([&] {
    // The answer goes straight into the caller's text, which was emptied first so that no earlier
    // content outlives a failed call.
    versions::CallNamed(bound.link, u"VersionsRelationsToBaselines", RequestHead(bound), text);
    return S_OK;
  });
}
