// The objects a run hands out: its file storage, its child factories, its
// step parameters and its defect links. Factories are made with the run's
// lock let go, since their locks come before an entity's; a new factory is
// made on every request, as a test instance's are: one kept by the entity
// would be let go wherever the object cache lets the entity go, under the
// project store's lock, which comes after a factory's.
#include "client/core/entities/cache_paths.h"
#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/factories/table_names.h"
#include "client/core/link/user_session.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/permissions/rooted_storage.h"
#include "client/core/text/string_table.h"
#include "client/entities/test_lab/runs/run_entity.h"
#include "client/entities/test_plan/parameters/parameter_factories.h"
#include "client/entities/test_plan/step_params/step_params.h"
#include "client/framework/extensions/entity_by_key.h"
#include "client/framework/factory_template/owned_child_factory.h"
#include "client/framework/shared_entity_faces/entity_support_services.h"
#include "client/framework/link_factories/link_factory.h"
#include "client/idl/entity_base.h"
#include "client/idl/repository.h"
#include "platform/com/dispatch_driver.h"
#include "platform/text/case.h"

namespace {

// Makes the objects a run gives its clients, working from ids and keys copied out of the entity.
// Methods that need the owner ids fill them under the entity's lock, copy them and let the lock go
// before they look up other entities or make factories. Both storage getters begin in StartStorage
// and end in KeepStorage. The storage and the two parameter objects are kept in the entity and
// handed out again, and when two callers make one at the same time, the first one stored stays.
constexpr LONG kBadKind = 5105;
constexpr UINT kBadKindMessage = 217;
constexpr LONG kRequiredField = 1307;
constexpr UINT kRequiredMessage = 254;

// Finds an entity in the link's own project: the session's domain and project names, the id and
// the table together form its key. Without a session there is no such key, hence 1021.
HRESULT EntityOfTable(LONG id, const CBstr& table, const CRemApiLinkXPtr& link, IDispatch** entity) {
  const auto session = UserSessionOf(link);
  if (!session) return Global::MakeQvError(1021, u"Project is not connected.", IID_NULL, IID_NULL);
  CRemApiLinkXPtr through = link;
  return GetEntityByExtensibleKey(CExtensibleID(session->DomainName(), session->ProjectName(), id, table), through,
                                  entity);
}

// One helper for the path getters, chosen by member pointer. A null text becomes empty, and the
// BSTR is freed even if the getter failed, so callers must go by the HRESULT and not by the text.
HRESULT TextOfStorage(IExtendedStorage* storage, HRESULT (IExtendedStorage::*getter)(BSTR*), CBstr& text) {
  BSTR value = nullptr;
  const HRESULT hr = (storage->*getter)(&value);
  text = CBstr(value ? value : u"");
  SysFreeString(value);
  return hr;
}

}  // namespace

HRESULT CQvBaseRun::GetRunTestInstance(IDispatch** instance, const CRemApiLinkXPtr& link) {
  if (!instance) return E_POINTER;
  *instance = nullptr;
  LONG id = -1;
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    // The ids may not be loaded yet, so they are ensured and read under the same lock. The block
    // ends before the lookup, which reaches into another entity.
    const HRESULT hr = EnsureOwnerIdsLocked();
    if (FAILED(hr)) return hr;
    id = ids_.instance;
  }
  return EntityOfTable(id, CBstr(TSTEST_TABLE), link, instance);
}

// Any failure, thrown or returned, counts as no. A caller therefore cannot tell an ordinary
// instance from one that could not be read. The entity's lock should not be held here, or it would
// be carried into the instance's lookup and property call.
bool CQvBaseRun::IsBusinessProcessInstance(const CRemApiLinkXPtr& link) {
  try {
    CComPtr<IDispatch> instance;
    if (FAILED(GetRunTestInstance(&instance, link)) || !instance) return false;
    VARIANT type;
    VariantInit(&type);
    const HRESULT hr = qv::com::GetProperty(instance.get(), u"Type", &type);
    // The text is taken out before the VARIANT is cleared, and hr is checked only afterwards, so
    // that the value is freed on both paths.
    const CBstr text(CBstr::FromVariant(type));
    VariantClear(&type);
    if (FAILED(hr)) return false;
    return qv::text::EqualsNoCase(text.View(), u"ks.nb.test-instance.BUSINESS-PROCESS") ||
           qv::text::EqualsNoCase(text.View(), u"ks.nb.test-instance.FLOW");
  } catch (...) {
    return false;
  }
}

// Has three outcomes: an error, S_OK with the kept storage in *storage, or S_OK with *storage null
// and the location and ids filled in. Only the last means that the caller has to make the storage,
// which is why both callers return on FAILED(hr) or a non-null *storage.
HRESULT CQvBaseRun::StartStorage(IDispatch** storage, CBstr& location, LONG& test, LONG& runId) {
  if (!storage) return E_POINTER;
  *storage = nullptr;
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    if (storage_) return storage_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(storage));
    HRESULT hr = EnsureOwnerIdsLocked();
    if (FAILED(hr) || FAILED(hr = GetResultLocation(location))) return hr;
    test = ids_.test;
    runId = IdNumber();
  }
  // The location is the server's: refused before any folder is named.
  CBstr checkedClient;
  CBstr checkedRoot;
  // Only the HRESULT counts here: both output paths are dropped. GetExtendedStorage calls the same
  // function again with the test storage's paths.
  return RunStorageParts(CBstr(u"C:\\"), CBstr(), location, runId, checkedClient, checkedRoot);
}

// Places the run's files relative to its test's storage: the test's client and server paths, the
// run's location and the run ID give the client path and the root.
HRESULT CQvBaseRun::GetExtendedStorage(IDispatch** storage, const CRemApiLinkXPtr& link) {
  CBstr location;
  LONG test = -1;
  LONG runId = -1;
  HRESULT hr = StartStorage(storage, location, test, runId);
  if (FAILED(hr) || *storage) return hr;
  CComPtr<IDispatch> testObject;
  if (FAILED(hr = EntityOfTable(test, CBstr(TEST_TABLE), link, &testObject))) return hr;
  VARIANT value;
  VariantInit(&value);
  // The test is known only as an IDispatch, so its storage is read as a property by name. A value
  // that is no object ends in E_NOINTERFACE.
  if (FAILED(hr = qv::com::GetProperty(testObject.get(), u"ExtendedStorage", &value))) return hr;
  CComPtr<IExtendedStorage> testStorage;
  if (value.vt == VT_DISPATCH && value.pdispVal) {
    hr = value.pdispVal->QueryInterface(IExtendedStorage::kIid, reinterpret_cast<void**>(&testStorage));
  } else {
    hr = E_NOINTERFACE;
  }
  // testStorage holds its own reference by now, so the property value can go.
  VariantClear(&value);
  if (FAILED(hr)) return hr;
  CBstr testClient;
  CBstr testServer;
  if (FAILED(hr = TextOfStorage(testStorage.get(), &IExtendedStorage::get_ClientPath, testClient)) ||
      FAILED(hr = TextOfStorage(testStorage.get(), &IExtendedStorage::get_ServerPath, testServer))) {
    return hr;
  }
  CBstr clientPath;
  CBstr root;
  if (FAILED(hr = RunStorageParts(testClient, testServer, location, runId, clientPath, root))) return hr;
  CComPtr<IDispatch> made;
  // The ordinary permission check: a run's results are extended storage
  // like any other entity's.
  if (FAILED(hr = CreateExtendedStorageWithRoot(location, clientPath, link, &made, false, nullptr, root))) return hr;
  return KeepStorage(made, storage);
}

// Takes the client path from the asset service and the link's cache folder, without loading the
// test. The result goes into the same storage_ as GetExtendedStorage's, so whichever is made first
// answers both getters from then on.
HRESULT CQvBaseRun::GetExtendedStorageEx(IDispatch** storage, const CRemApiLinkXPtr& link) {
  CBstr location;
  LONG test = -1;
  LONG runId = -1;
  HRESULT hr = StartStorage(storage, location, test, runId);
  if (FAILED(hr) || *storage) return hr;
  const std::shared_ptr<IEntityAssetService> assets = EntityAssetService();
  if (!assets) return REGDB_E_CLASSNOTREG;
  const auto session = UserSessionOf(link);
  if (!session) return Global::MakeQvError(1021, u"Project is not connected.", IID_NULL, IID_NULL);
  // A cache folder D:\cache and a project folder P give D:\cache\P.
  const CBstr cacheRoot = GetCacheFolderForLink(link) + u'\\' + session->ProjectFolder();
  CBstr clientPath;
  if (FAILED(hr = assets->RunStoragePath(cacheRoot, location, CBstr(test), CBstr(runId), clientPath))) return hr;
  CComPtr<IDispatch> made;
  if (FAILED(hr = CreateExtendedStorage(location, clientPath, link, &made, false, nullptr))) return hr;
  return KeepStorage(made, storage);
}

// The lock was let go while the storage was made, so storage_ has to be tested again. The caller
// gets its own reference, and a storage that came second is released with the caller's pointer.
HRESULT CQvBaseRun::KeepStorage(const CComPtr<IDispatch>& made, IDispatch** storage) {
  const qv::sys::CriticalSectionLock guard(EntityLock());
  // Another caller may have made one meanwhile: the first one stays.
  if (!storage_) storage_ = made;
  return storage_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(storage));
}

HRESULT CQvBaseRun::GetStepFactory(IDispatch** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  // The instance is asked on each request. If its type cannot be read, the run gets the ordinary
  // CStepFactory.
  const bool businessProcess = IsBusinessProcessInstance(link);
  return ChildFactory(businessProcess ? u"CBPStepFactory" : u"CStepFactory", link, factory);
}

// The class name alone decides which factory is made; the run's type code, key and new state tell
// it who owns it.
HRESULT CQvBaseRun::ChildFactory(std::u16string_view childClass, const CRemApiLinkXPtr& link, IDispatch** factory) {
  CBstr key;
  bool isNew = false;
  KeyAndState(key, isNew);
  return CreateOwnedChildFactory(childClass, kTypeCode, key, isNew, link, factory);
}

HRESULT CQvBaseRun::GetBPStepParamFactory(IDispatch** factory, const CRemApiLinkXPtr& link) {
  return ChildFactory(u"CBPStepParamFactory", link, factory);
}

HRESULT CQvBaseRun::GetRunIterationFactory(IDispatch** factory, const CRemApiLinkXPtr& link) {
  return ChildFactory(u"CRunIterationFactory", link, factory);
}

HRESULT CQvBaseRun::GetRunCriterionFactory(IDispatch** factory, const CRemApiLinkXPtr& link) {
  return ChildFactory(u"CRunCriterionFactory", link, factory);
}

HRESULT CQvBaseRun::GetResultFactory(IDispatch** factory, const CRemApiLinkXPtr& link) {
  return ChildFactory(u"CResultFactory", link, factory);
}

HRESULT CQvBaseRun::GetParameterValueFactory(IDispatch** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CBstr key;
  bool isNew = false;
  LONG test = -1;
  LONG instance = -1;
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    VARIANT_BOOL isVirtual = VARIANT_FALSE;
    get_Virtual(&isVirtual);
    if (isVirtual == VARIANT_TRUE) {
      // A virtual run's ids are not looked up, so they must be there already. Test 15, set 0 and
      // instance 57 pass, since a set may be 0; an instance of 0 or -1 is refused with 1307. The
      // error names RUN_TEST_ID whichever id is missing.
      if (ids_.test < 1 || ids_.testSet < 0 || ids_.instance < 1) {
        return Fail(kRequiredField, qv::core::LoadStringResource(kRequiredMessage), RUN_TEST_ID);
      }
    } else {
      const HRESULT hr = EnsureOwnerIdsLocked();
      if (FAILED(hr)) return hr;
    }
    // Copied in the same locked block as the ids, so that all four values describe the run at one
    // moment.
    key = GetKeyText();
    isNew = IsNewEntity();
    test = ids_.test;
    instance = ids_.instance;
  }
  // The run's values are those its test instance gives its test's
  // parameters: both ids bind the factory's requests.
  return MakeParameterValueFactory(kTypeCode, key, isNew, test, link, factory, instance);
}

// held owns the object. made is a plain pointer to the same object, there to call the class's own
// methods, and is good only as long as a reference is held.
HRESULT CQvBaseRun::MakeParams(CComPtr<IDispatch>& held, qv::test_plan::CStepParams*& made) {
  CComObject<qv::test_plan::CStepParams>* object = nullptr;
  const HRESULT hr = CComObject<qv::test_plan::CStepParams>::CreateInstance(&object);
  if (FAILED(hr)) return hr;
  held = CComPtr<IDispatch>(static_cast<IStepParams*>(object));
  made = object;
  return S_OK;
}

// Kind 1 gives the test's parameters, kind 2 the run's, and other kinds fail with 5105. The server
// is asked only when the object is first made; later calls return the kept one without a refresh.
HRESULT CQvBaseRun::GetParams(LONG kind, IDispatch** params, const CRemApiLinkXPtr& link) {
  if (!params) return E_POINTER;
  *params = nullptr;
  if (kind != 1 && kind != 2) return FailWith(kBadKind, kBadKindMessage);
  CComPtr<IDispatch> held;
  qv::test_plan::CStepParams* made = nullptr;
  qv::test_plan::StepParamOwner owner;
  {
    const qv::sys::CriticalSectionLock guard(EntityLock());
    CComPtr<IDispatch>& kept = kind == 1 ? testParams_ : runParams_;
    if (kept) return kept->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(params));
    // Only kind 1 makes sure that the owner ids are loaded; kind 2 takes them as they stand.
    if (kind == 1) {
      const HRESULT hr = EnsureOwnerIdsLocked();
      if (FAILED(hr)) return hr;
    }
    owner.kind = kind == 1 ? kTestStepParams : kRunStepParams;
    owner.key1 = ids_.test;
    owner.key2 = IdNumber();
    owner.key3 = ids_.instance;
  }
  HRESULT hr = MakeParams(held, made);
  if (FAILED(hr)) return hr;
  // The parameter object takes its own lock around its server call. A
  // failed refresh is the caller's to see, and the object is not kept: a
  // later request would otherwise hand it out as if it held the server's
  // values.
  if (FAILED(hr = made->RefreshFromServer(owner, link, -1, false))) return hr;
  const qv::sys::CriticalSectionLock guard(EntityLock());
  CComPtr<IDispatch>& kept = kind == 1 ? testParams_ : runParams_;
  qv::test_plan::CStepParams*& object = kind == 1 ? testParamsObject_ : runParamsObject_;
  // Another caller may have stored its object during the refresh. Pointer and plain pointer are
  // set together, so that the plain one refers to the object held beside it.
  if (!kept) {
    kept = held;
    object = made;
  }
  return kept->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(params));
}

HRESULT CQvBaseRun::GetBugLinkFactory(IDispatch** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CBstr key;
  bool isNew = false;
  KeyAndState(key, isNew);
  VARIANT owner;
  VariantInit(&owner);
  // The link factory takes its owner as a VARIANT. This copy is the method's own and is cleared
  // after the call, whatever its result.
  key.CopyToVariant(&owner);
  const HRESULT hr = CreateLinkFactory(u"CAll2BugLinkFactory", kTypeCode, owner, isNew, CBstr(RUN_TABLE), link, factory);
  VariantClear(&owner);
  return hr;
}

HRESULT CQvBaseRun::get_BugLinkFactory(IDispatch** factory) { return GetBugLinkFactory(factory, link_); }

// Succeeds with a null factory, so callers have to test the pointer. Defect links come from
// GetBugLinkFactory instead.
HRESULT CQvBaseRun::GetLinkFactory(IDispatch** factory, const CRemApiLinkXPtr&) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  return S_OK;
}

// Answers VARIANT_FALSE without looking at the object or the link.
HRESULT CQvBaseRun::GetHasOthersLinkage(VARIANT_BOOL* linked, IDispatch*, const CRemApiLinkXPtr&) {
  if (!linked) return E_POINTER;
  *linked = VARIANT_FALSE;
  return S_OK;
}
