// What a test configuration adds to the dependent entity's simple-key
// road: its defaults and creation columns, the test's lock and subtype
// rule, its data usage and the reset of its instances' parameters.
#include "client/entities/test_plan/test_configs/test_config_entity.h"

#include <string>

#include "client/core/errors/global_errors.h"
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/core/link/named_call.h"
#include "client/core/link/user_session.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/records/frec.h"
#include "client/core/text/string_table.h"
#include "client/entities/test_plan/parameters/parameter_factories.h"
#include "client/entities/test_plan/tests/data_relation.h"
#include "client/framework/shared_entity_faces/entity_support_services.h"
#include "client/idl/entity_base.h"
#include "client/idl/entity_subtypes.h"
#include "client/idl/test_configs.h"
#include "client/idl/test_plan.h"
#include "platform/com/com_ptr.h"
#include "platform/errors/com_error.h"

namespace {

// The type code under which the link is asked for the test factory and for a single test.
constexpr LONG kTestType = 10;
// This and the two numbers after it are events sent to the owning test; the lock pair also arrives
// in OnNotify from entities below.
constexpr LONG kItemsAdded = 1;
constexpr LONG kLockOwner = 14;
constexpr LONG kUnlockOwner = 15;
constexpr UINT kNoRunMessage = 103;
constexpr LONG kNoPermission = 6100;
constexpr UINT kNoPermissionMessage = 362;
constexpr char16_t kOneConfiguration[] = u"ADD_TESTCONFIG1";
constexpr char16_t kDataState[] = u"TSC_DATA_STATE";

// The test's subtype says whether a new configuration runs with the test's
// data: its attribute TEST_CONFIG_DATA_OPTIONS, compared exactly.
HRESULT SubtypeAttributeOf(IDispatch* test, CBstr& value) {
  // Cleared first, so an early return leaves an empty text, which does not match "DYNAMIC".
  value = CBstr();
  CComPtr<ISubtypedEntity> subtyped;
  HRESULT hr = test->QueryInterface(ISubtypedEntity::kIid, reinterpret_cast<void**>(&subtyped));
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> subtypeObject;
  if (FAILED(hr = subtyped->get_EntitySubtype(&subtypeObject))) return hr;
  CComPtr<IEntitySubtype> subtype;
  // A test without a subtype is not an error: S_FALSE passes the caller's FAILED check and the
  // empty value leaves the data state as it is.
  if (!subtypeObject) return S_FALSE;
  if (FAILED(hr = subtypeObject->QueryInterface(IEntitySubtype::kIid, reinterpret_cast<void**>(&subtype)))) return hr;
  BSTR name = SysAllocString(u"TEST_CONFIG_DATA_OPTIONS");
  VARIANT attribute;
  VariantInit(&attribute);
  hr = subtype->GetAttributeValueByName(name, &attribute);
  SysFreeString(name);
  // The text has to be taken before VariantClear, which frees a string held by the variant.
  if (SUCCEEDED(hr)) value = CBstr(CBstr::FromVariant(attribute));
  VariantClear(&attribute);
  return hr;
}

// A step after the server made or changed a configuration that failed
// locally: the post stands, the failure goes to the client log.
void LogLocalStepFailure(const char* step, HRESULT hr) {
  if (SUCCEEDED(hr)) return;
  CLogRecord record("TestConfigBase::OnPostedUnlocked", true, true, false, nullptr, g_pLogMQ);
  if (!record.IsActive()) return;
  std::u16string text = u"The configuration was posted; ";
  // Widening char by char is right for ASCII only, so step names must stay plain ASCII literals.
  for (const char* c = step; *c; ++c) text += static_cast<char16_t>(*c);
  text += u" failed";
  record.AddError(hr, text.c_str());
}

}  // namespace

// A null entity gives null too, as dynamic_cast does for a null pointer.
TestConfigBase* TestConfigOf(CQvBaseField* entity) { return dynamic_cast<TestConfigBase*>(entity); }

// The lock covers just the field read and is free again on return, so callers can go on to the
// link or the test without holding it.
HRESULT TestConfigBase::TestId(LONG& id) {
  id = -1;
  const qv::sys::CriticalSectionLock guard(EntityLock());
  return GetFieldLong(CBstr(u"TSC_TEST_ID"), &id);
}

HRESULT TestConfigBase::GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CRemApiLinkXPtr asking = link;
  CComPtr<IDispatch> object;
  const HRESULT hr = asking.GetFactoryByType(kTestType, &object);
  if (FAILED(hr)) return hr;
  // Success without an object is turned into a failure here, because the next line calls through
  // the pointer.
  if (!object) return E_POINTER;
  return object->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(factory));
}

HRESULT TestConfigBase::GetCreationColumns(std::vector<CBstr>& columns) {
  columns = {CBstr(u"TSC_NAME"), CBstr(kDataState)};
  return S_OK;
}

HRESULT TestConfigBase::InitDefaultSubtype(LONG ownerId, const CRemApiLinkXPtr& link) {
  const HRESULT hr = CQvBaseDependentField::InitDefaultSubtype(ownerId, link);
  if (FAILED(hr)) return hr;
  const auto session = UserSessionOf(link);
  // The user name is fetched before the entity's lock is taken. Without a session the creator is
  // set to an empty text.
  const CBstr user = session ? session->UserName() : CBstr();
  const qv::sys::CriticalSectionLock guard(EntityLock());
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  // Virtual marks a configuration that is still new; one already on the server must keep its
  // loaded status, data state and creator.
  if (isVirtual == VARIANT_TRUE) {
    SetFieldValueKeepOriginal(CBstr(u"TSC_EXEC_STATUS"), CBstr(qv::core::LoadStringResource(kNoRunMessage)));
    SetFieldValueKeepOriginal(CBstr(kDataState), CBstr(DRU_STATIC_DATA));
    SetFieldValueKeepOriginal(CBstr(u"TSC_CREATED_BY"), user);
  }
  return hr;
}

// The configuration's lock is its test's. The events go out with the
// configuration's lock let go: the test takes its own lock and calls the
// server, and an entity's lock is never held while another's is taken.
HRESULT TestConfigBase::LockObject(VARIANT_BOOL* changed) {
  if (!changed) return E_POINTER;
  *changed = VARIANT_FALSE;
  // The changed flag stays VARIANT_FALSE even when the test takes its lock.
  CBstr text(kOneConfiguration);
  return SendOwnerEvent(kLockOwner, text);
}

HRESULT TestConfigBase::UnLockObject() {
  CBstr text(kOneConfiguration);
  return SendOwnerEvent(kUnlockOwner, text);
}

HRESULT TestConfigBase::get_IsLocked(VARIANT_BOOL* locked) {
  if (!locked) return E_POINTER;
  *locked = VARIANT_FALSE;
  LONG testId = -1;
  // TestId lets go of the entity's lock before the link and the test are asked, which keeps the
  // rule against holding it across them.
  HRESULT hr = TestId(testId);
  if (FAILED(hr)) return hr;
  CRemApiLinkXPtr link = link_;
  CComPtr<IDispatch> test;
  if (FAILED(hr = link.GetItemByTypeAndId(kTestType, testId, &test))) return hr;
  CComPtr<IObjectLockingSupport> locking;
  // Two cases meet here. With no test, hr still holds the success of the item call, so E_FAIL is
  // returned; with a test that lacks the interface, hr holds the QueryInterface failure and is
  // returned as it is.
  if (!test || FAILED(hr = test->QueryInterface(IObjectLockingSupport::kIid, reinterpret_cast<void**>(&locking)))) {
    return FAILED(hr) ? hr : E_FAIL;
  }
  return locking->get_IsLocked(locked);
}

LONG TestConfigBase::OnNotify(LONG& eventValue, CBstr& text, void* argument) {
  // The event number and text reach the test unchanged, so a lock asked for below the
  // configuration looks like one the configuration asked for itself. The argument is not passed
  // on.
  if (eventValue == kLockOwner || eventValue == kUnlockOwner) return SendOwnerEvent(eventValue, text);
  return CQvBaseDependentField::OnNotify(eventValue, text, argument);
}

HRESULT TestConfigBase::PreparePostUnlocked() {
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  {
    // This scope ends before the test is asked for its subtype, because the lock must not be held
    // during that call.
    const qv::sys::CriticalSectionLock guard(EntityLock());
    get_Virtual(&isVirtual);
  }
  if (isVirtual != VARIANT_TRUE) return S_OK;
  CComPtr<IDispatch> test;
  HRESULT hr = GetParentObject(&test, nullptr, link_);
  if (FAILED(hr)) return hr;
  if (!test) return E_POINTER;
  CBstr options;
  if (FAILED(hr = SubtypeAttributeOf(test.get(), options))) return hr;
  if (options != CBstr(u"DYNAMIC")) return S_OK;
  const qv::sys::CriticalSectionLock guard(EntityLock());
  CBstr state;
  // The state is read only after the lock is retaken, since it may have changed while the test was
  // asked. With "DYNAMIC", a state of 0 becomes 1, while a 2 chosen by the user stays 2.
  GetFieldString(CBstr(kDataState), state);
  if (state == CBstr(DRU_STATIC_DATA)) SetFieldValueKeepOriginal(CBstr(kDataState), CBstr(DRU_TEST_DATA_RESOURCE));
  return S_OK;
}

HRESULT TestConfigBase::OnAfterCreate(const CFrec&) {
  // Only leaves a mark for OnPostedUnlocked, which tells the test. No guard is taken here although
  // the flag belongs under the entity's lock, so the caller must already hold it.
  created_ = true;
  return S_OK;
}

HRESULT TestConfigBase::OnPostedUnlocked(HRESULT result) {
  bool created = false;
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    // The flag is read and reset in one locked step, before the result is looked at, so that a
    // mark left by this post cannot make a later one count the configuration again.
    created = created_;
    created_ = false;
  }
  // A failed post returns before the unlock below, so the test's lock is not released here.
  if (FAILED(result)) return result;
  // The server holds the configuration now: what is left are the test's
  // own steps, and a failure of either must not report the post failed (a
  // caller would post again and make a second configuration). Each is
  // tried and a failure left in the log.
  // A lock of the test taken through this configuration ends with the
  // post; then the test counts the new configuration.
  LogLocalStepFailure("unlocking its test", UnLockObject());
  if (created) {
    CBstr added(u"TEST_CONFIGS1");
    LogLocalStepFailure("counting it in its test", SendOwnerEvent(kItemsAdded, added));
  }
  return result;
}

HRESULT TestConfigBase::PutTheDataUsage(LONG value, IDispatch* wrapper) {
  RefPtr<CProjectData> project;
  HRESULT hr = FindProjectDataOfSession(link_, project);
  if (FAILED(hr)) return hr;
  // A lookup that succeeds without finding a project is reported separately from one that fails.
  if (!project) return Global::MakeQvError(1021, u"Project is not connected.", TypeInfo().typeGuid, IID_IBaseField);
  std::shared_ptr<ICustomizationPermissions> permissions;
  if (FAILED(hr = project->GetPermissions(link_, permissions))) return hr;
  // S_FALSE: the table grants modifying to nobody in particular, which
  // leaves it to everybody.
  if (!permissions || FAILED(permissions->CheckCanModifyItem(CBstr(u"TEST_CONFIGS")))) {
    return Global::MakeQvError(kNoPermission, kNoPermissionMessage, TypeInfo().typeGuid, IID_IBaseField);
  }
  VARIANT text;
  VariantInit(&text);
  // The state travels as text, so 2 is put as "2", the form the comparisons in this class use. It
  // goes through put_Field, whereas the defaults of a new configuration are set as loaded values.
  CBstr(value).CopyToVariant(&text);
  hr = put_Field(CBstr(kDataState), text, wrapper);
  VariantClear(&text);
  return hr;
}

HRESULT TestConfigBase::ResetSelectedInstancesParameters(const CBstr* parameterIds) {
  CFrec request;
  {
    // Both ids are read under one lock so that they belong together; the scope closes before the
    // server call.
    const qv::sys::CriticalSectionLock guard(EntityLock());
    VARIANT id;
    VariantInit(&id);
    get_ID(&id);
    request.AddVariant(u"TESTCONFIGID", id);
    VariantClear(&id);
    LONG testId = -1;
    const HRESULT hr = GetFieldLong(CBstr(u"TSC_TEST_ID"), &testId);
    if (FAILED(hr)) return hr;
    request.AddLong(u"TESTID", testId);
  }
  // A null pointer becomes "All", while a given text such as "11,12" is sent unchanged.
  request.Add(u"IDS", parameterIds ? *parameterIds : CBstr(u"All"));
  try {
    NamedServerCall(link_, u"ResetSelectedInstancesParameters", request.WriteText());
    return S_OK;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, TypeInfo().typeGuid, IID_ITestConfig);
  }
}

HRESULT TestConfigBase::ParameterValueFactory(IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  LONG testId = -1;
  // The factory is made for one test, so a configuration whose test id cannot be read gets the
  // read failure instead of a factory.
  HRESULT hr = TestId(testId);
  if (FAILED(hr)) return hr;
  return MakeParameterValueFactory(kTypeCode, GetKeyText(), IsNewEntity(), testId, link_, factory);
}

// ---- data relations -------------------------------------------------------------

namespace {

HRESULT FindIn(IDispatch* factory, IDispatch** relation) {
  // A relation factory call may succeed and still leave no object, so null is refused before the
  // search.
  if (!factory) return E_POINTER;
  return FindDataRelation(factory, relation);
}

}  // namespace

// Both factory helpers write to the out slot unchecked, so callers must pass a valid address.
HRESULT TestConfigBase::OwnRelationFactory(IDispatch** factory, IDispatch* wrapper) {
  *factory = nullptr;
  const std::shared_ptr<IEntityAssetService> assets = EntityAssetService();
  if (!assets) return REGDB_E_CLASSNOTREG;
  return assets->RelationFactory(*this, wrapper, link_, factory);
}

HRESULT TestConfigBase::TestRelationFactory(IDispatch** factory) {
  *factory = nullptr;
  CComPtr<IDispatch> test;
  HRESULT hr = GetParentObject(&test, nullptr, link_);
  if (FAILED(hr)) return hr;
  CComPtr<ISupportAssetRelations> assets;
  // E_POINTER stands for a missing test and for one without asset relations alike; the
  // QueryInterface code is not kept.
  if (!test || FAILED(test->QueryInterface(ISupportAssetRelations::kIid, reinterpret_cast<void**>(&assets)))) {
    return E_POINTER;
  }
  return assets->get_AssetRelationFactory(factory);
}

HRESULT TestConfigBase::GetDataRelation(const CBstr* ownerType, IDispatch** relation, IDispatch* wrapper) {
  if (!relation) return E_POINTER;
  *relation = nullptr;
  // With a null ownerType both flags stay false, which selects the search in two stages: the own
  // relation first, then the test's.
  const bool own = ownerType && ownerType->EqualsNoCase(u"TEST_CONFIGS");
  const bool test = ownerType && ownerType->EqualsNoCase(u"TEST");
  if (ownerType && !own && !test) return E_INVALIDARG;
  HRESULT hr = S_OK;
  if (!test) {
    CComPtr<IDispatch> factory;
    // A missing own factory ends the search only when the own relation was asked for by name. With
    // no owner type, REGDB_E_CLASSNOTREG, for instance, skips the lookup and falls through to the
    // test.
    if (FAILED(hr = OwnRelationFactory(&factory, wrapper)) && own) return hr;
    if (SUCCEEDED(hr)) hr = FindIn(factory.get(), relation);
    // Asked for no owner: the test's relation stands in for a missing or
    // unreadable own one.
    if (own || hr == S_OK) return hr;
    // The slot is about to be filled again, so a relation left in it by a lookup that did not
    // return S_OK is released first, or its reference would leak.
    if (*relation) (*relation)->Release();
    *relation = nullptr;
  }
  CComPtr<IDispatch> factory;
  if (FAILED(hr = TestRelationFactory(&factory))) return hr;
  return FindIn(factory.get(), relation);
}

HRESULT TestConfigBase::GetActiveDataRelation(IDispatch** relation, IDispatch* wrapper) {
  if (!relation) return E_POINTER;
  *relation = nullptr;
  // The state is copied out under the lock and judged after it is released, because
  // GetDataRelation asks factories and the test.
  CBstr state;
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    // A failed read counts as no text.
    if (FAILED(GetFieldString(CBstr(kDataState), state))) state = CBstr();
  }
  // Static data gives S_OK with a null relation, unlike a search that finds none, which gives
  // S_FALSE. Callers must check the pointer in both cases.
  if (state == CBstr(DRU_STATIC_DATA)) return S_OK;
  if (state == CBstr(DRU_TEST_DATA_RESOURCE)) {
    const CBstr test(u"TEST");
    return GetDataRelation(&test, relation, wrapper);
  }
  if (state == CBstr(DRU_TESTCONFIG_DATA_RESOURCE)) {
    const CBstr own(u"TEST_CONFIGS");
    return GetDataRelation(&own, relation, wrapper);
  }
  // Reached by an empty state and by numbers outside 0 to 2. PutTheDataUsage checks no range, so a
  // value such as 7 can be set and ends here.
  return GetDataRelation(nullptr, relation, wrapper);
}

HRESULT TestConfigBase::CreateDataRelation(LONG resourceId, const VARIANT& mapping, IDispatch** relation,
                                           IDispatch* wrapper) {
  if (!relation) return E_POINTER;
  *relation = nullptr;
  CComPtr<IDispatch> factory;
  // Only the configuration's own factory is used, so the test's relation is not touched; there is
  // no fallback as in GetDataRelation.
  const HRESULT hr = OwnRelationFactory(&factory, wrapper);
  if (FAILED(hr)) return hr;
  if (!factory) return E_POINTER;
  return CreateDataRelationIn(factory.get(), resourceId, mapping, relation);
}
