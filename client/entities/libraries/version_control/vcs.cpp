// The test's version control: its binding, its state and the checks that
// come before a call.
#include "client/entities/libraries/version_control/vcs.h"

#include <mutex>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/core/factories/object_type_table.h"
#include "platform/automation/bstr.h"
#include "client/core/link/user_session.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/permissions/user_action.h"
#include "client/core/records/frec.h"
#include "client/entities/libraries/version_control/server_calls.h"
#include "client/framework/extensions/entity_by_key.h"
#include "client/framework/fields/field_query.h"
#include "client/framework/fields/system_fields.h"
#include "client/idl/entity_base.h"
#include "platform/com/com_ptr.h"
#include "platform/text/case.h"

namespace {

constexpr LONG kTestType = 10;
constexpr LONG kNoSuchAction = 5210;
constexpr UINT kNoSuchActionText = 238;
constexpr LONG kNoChangeRight = 1300;
constexpr UINT kNoRightText = 265;

bool IsYes(const CBstr& text, const char16_t* yes) { return qv::text::EqualsNoCase(text.View(), yes); }

}  // namespace

HRESULT CVCS::Create(const CRemApiLinkXPtr& link, const CBstr& keyText, const CBstr& vcsInfo, IDispatch** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  RefPtr<CProjectData> project;
  HRESULT hr = FindProjectDataOfSession(link, project);
  if (FAILED(hr)) return hr;
  CComObject<CVCS>* made = nullptr;
  if (FAILED(CComObject<CVCS>::CreateInstance(&made)) || !made) return E_OUTOFMEMORY;
  // From here `held` owns the object, so a failed load or query releases it on return.
  CComPtr<IVCS2> held(static_cast<IVCS2*>(made));
  if (FAILED(hr = made->LoadVersionState(link, project, keyText, vcsInfo))) return hr;
  return held->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object));
}

// Binds the object to a link, project and key and takes its first state. A key text that does not
// parse gives 5210 before anything is replaced, so the earlier binding and state stay as they
// were.
HRESULT CVCS::LoadVersionState(const CRemApiLinkXPtr& link, const RefPtr<CProjectData>& project,
                               const CBstr& keyText, const CBstr& vcsInfo) {
  std::shared_ptr<const CExtensibleID> key(CExtensibleID::Parse(keyText));
  if (!key) return Global::MakeQvError(kNoSuchAction, kNoSuchActionText, CLSID_VCS, IID_IVCS);
  auto replacement = std::make_shared<const Bound>(Bound{link, project, std::move(key)});
  std::shared_ptr<const Bound> earlier;
  {
    // Only pointers change hands under the leaf lock: letting a link go
    // releases its server interface, which across processes takes the
    // channel's locks.
    const std::lock_guard guard(lock_);
    // `earlier` is declared outside this block, so the old binding is let go after the guard has
    // ended.
    earlier = std::move(bound_);
    bound_ = std::move(replacement);
  }
  SetStateFrom(vcsInfo, true);
  return S_OK;
}

// Hands out a copy that stays valid if another thread rebinds the object meanwhile. Before the
// first load it is an empty Bound, so the key and project may be null.
CVCS::Bound CVCS::Binding() {
  std::shared_ptr<const Bound> bound;
  {
    const std::lock_guard guard(lock_);
    bound = bound_;
  }
  return bound ? *bound : Bound{};
}

CVCS::State CVCS::Snapshot() {
  const std::lock_guard guard(lock_);
  return state_;
}

// The record is parsed before the lock is taken, and the fields then change together. Without
// `alsoViewed` the viewed version stays: if 3 is being viewed and the record says 4, get_Version
// answers 4 and ViewVersion still 3.
void CVCS::SetStateFrom(const CBstr& vcsInfo, bool alsoViewed) {
  CFrec info(vcsInfo);
  info.ReadRecord();
  const std::lock_guard guard(lock_);
  state_.isLocked = IsYes(info.Get(u"ISLOCKED"), u"YES");
  state_.lockedBy = info.Get(u"VC_USER_NAME");
  state_.versionNumber = info.Get(u"VC_VERSION_NUMBER");
  if (alsoViewed) state_.viewedVersion = state_.versionNumber;
  // A list of versions read before the state changed may miss one.
  state_.versionsCache = CBstr();
}

// The key's type is a table name, which the object type table maps to a type number; 10 passes. A
// missing table, key or entry ends in the same error 5210.
HRESULT CVCS::CheckIsTest(const Bound& bound) {
  const IObjectTypeTable* types = ObjectTypeTable();
  const EntityTypeInfo* type = types && bound.key ? types->FindByTable(bound.key->GetType()) : nullptr;
  if (type && type->typeNumber == kTestType) return S_OK;
  return Global::MakeQvError(kNoSuchAction, kNoSuchActionText, CLSID_VCS, IID_IVCS);
}

// The type is checked before the rights, so an object that is no test gets 5210 and not the
// missing-right error 1300.
HRESULT CVCS::CheckMayChange(const Bound& bound) {
  HRESULT hr = CheckIsTest(bound);
  if (FAILED(hr)) return hr;
  if (CanModifyTest(CBstr(u"TEST"))) return S_OK;
  return Global::MakeQvError(kNoChangeRight, kNoRightText, CLSID_VCS, IID_IVCS);
}

// One active field that the user may change is enough, TS_STEPS aside. No project, no system
// fields or an exception while fetching them all mean no right.
bool CVCS::CanModifyTest(const CBstr& table) {
  const Bound bound = Binding();
  if (!bound.project) return false;
  std::shared_ptr<CSystemFields> fields;
  try {
    fields = std::dynamic_pointer_cast<CSystemFields>(bound.project->SystemFields(bound.link));
  } catch (...) {
    return false;
  }
  if (!fields) return false;
  std::vector<CBstr> names;
  fields->GetTableFields(
      qv::fields::MakeFieldQuery({{{CBstr(u"SF_TABLE_NAME"), table}, {CBstr(u"SF_IS_ACTIVE"), CBstr(u"Y")}}}), names);
  for (const CBstr& name : names) {
    // The step count follows the steps; a right on it says nothing about
    // the test.
    if (name == CBstr(u"TS_STEPS")) continue;
    bool enabled = false;
    // A failed query counts as no right on this field, and the search goes on with the next.
    if (SUCCEEDED(IsFieldChangeEnabled(bound.link, table, name, enabled)) && enabled) return true;
  }
  return false;
}

// A failed query of the right counts as a refusal.
bool CVCS::CanForceUndoCheckout() {
  const Bound bound = Binding();
  bool permitted = false;
  return SUCCEEDED(IsUserActionEnabled(bound.link, CBstr(u"ac_force_undo_checkout"), permitted)) && permitted;
}

// The key is used unchecked here and in AddTypeAndTable, so the binding must have passed
// CheckIsTest or hold a key for certain.
void CVCS::AddObjectKey(const Bound& bound, CFrec& request) { request.AddLong(u"OBJKEY", bound.key->GetId()); }

void CVCS::AddTypeAndTable(const Bound& bound, CFrec& request) {
  const IObjectTypeTable* types = ObjectTypeTable();
  const EntityTypeInfo* type = types ? types->FindByTable(bound.key->GetType()) : nullptr;
  // A table without a known type is sent as -1, together with its name.
  request.AddLong(u"OBJTYPE", type ? type->typeNumber : -1);
  request.Add(u"TABLE_NAME", bound.key->GetType());
}

CBstr CVCS::UserName(const Bound& bound) {
  const auto session = UserSessionOf(bound.link);
  return session ? CBstr(session->UserName()) : CBstr();
}

// Fetches the entity by its key and reads its TEST_VCS_INFO field, so the answer does not come
// from `state_`, which holds the lock data of the last record applied. An entity that comes back
// null with a success code gives E_POINTER.
HRESULT CVCS::ReadCheckedOut(const Bound& bound, bool& checkedOut) {
  checkedOut = false;
  CRemApiLinkXPtr link = bound.link;
  CComPtr<IDispatch> entity;
  HRESULT hr = GetEntityByExtensibleKey(*bound.key, link, &entity);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseField> test;
  if (!entity || FAILED(hr = entity->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&test)))) {
    return FAILED(hr) ? hr : E_POINTER;
  }
  VARIANT value;
  VariantInit(&value);
  BSTR name = qv::AllocBstr(u"TEST_VCS_INFO");
  if (!name) return E_OUTOFMEMORY;
  hr = test->get_Field(name, &value);
  SysFreeString(name);
  if (FAILED(hr)) return hr;
  CFrec info(CBstr(CBstr::FromVariant(value)));
  VariantClear(&value);
  info.ReadRecord();
  checkedOut = IsYes(info.Get(u"ISCHECKEDOUT"), u"YES");
  return S_OK;
}

HRESULT CVCS::get_Version(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  const std::lock_guard guard(lock_);
  // The default "1" is stored as well as returned, so a later ViewVersion with no viewed version
  // yet answers "1" too. If ViewVersion comes first, it answers an empty text.
  if (state_.versionNumber.IsEmpty()) state_.versionNumber = CBstr(u"1");
  *pVal = state_.versionNumber.AllocSysString();
  return S_OK;
}

HRESULT CVCS::get_IsCheckedOut(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  bool checkedOut = false;
  const HRESULT hr = ReadCheckedOut(Binding(), checkedOut);
  if (FAILED(hr)) return hr;
  *pVal = checkedOut ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CVCS::get_IsLocked(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = Snapshot().isLocked ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CVCS::get_LockedBy(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = Snapshot().lockedBy.AllocSysString();
  return S_OK;
}

HRESULT CVCS::ViewVersion(BSTR, BSTR* bstrViewPath) {
  if (!bstrViewPath) return E_POINTER;
  CBstr viewed;
  {
    const std::lock_guard guard(lock_);
    // The first view without a viewed version settles on the current one, and later calls keep it
    // until a state is applied with `alsoViewed`.
    if (state_.viewedVersion.IsEmpty()) state_.viewedVersion = state_.versionNumber;
    viewed = state_.viewedVersion;
  }
  // The parameter goes in and out: the string the caller passed is freed and replaced, so it must
  // hold null or a valid BSTR on entry.
  SysFreeString(*bstrViewPath);
  *bstrViewPath = viewed.AllocSysString();
  return S_OK;
}
