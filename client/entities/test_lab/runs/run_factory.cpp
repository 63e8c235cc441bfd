// The run factory: its owner, how its items are made and set up, its
// lists and removals, and the last run of a test.
#include "client/entities/test_lab/runs/run_factory.h"

#include <new>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/values/date_conversions.h"
#include "client/core/values/variant_helpers.h"
#include "client/core/text/value_text.h"
#include "client/entities/test_lab/runs/run.h"
#include "client/entities/test_lab/runs/run_entity.h"
#include "client/framework/factory_template/extensible_entity.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/own_item_wrapper.h"
#include "client/framework/factory_template/shared_entity_ref.h"
#include "client/framework/factory_template/wrapper_extension_kinds.h"
#include "client/framework/filter_objects/filter_face_calls.h"
#include "client/idl/filter.h"
#include "client/idl/list.h"
#include "platform/automation/safearray.h"

namespace {

using qv::filter_face::PutCondition;

// Serves the runs of one test instance, or of the whole connection when no owner was set: it makes
// run entities, lists and deletes runs through the server and finds a test's last run. The owner
// ids are the shared state. InitializeForTestInstance sets them, OnNotify replaces three of them
// when the instance gets its key, and the list, removal and new-run code read them through
// OwnerIds. CreateItemObject makes the entity, and InitItemSubtype hands a new one those ids.
// RegisterRunFactory must have run before the class's row makes these objects.
constexpr char16_t kClass[] = u"CRunFactory";
constexpr LONG kOwnerGotId = 9;
constexpr LONG kFieldsChanged = 12;
constexpr LONG kTestInstanceType = 12;

// CRunFactory's constructor is protected, so the object is made through CFactoryObject.
HRESULT MakeRunFactory(const FactoryClass& row, IUnknown** factory) {
  return MakeFactoryObject<CFactoryObject<IRunFactory, CRunFactory>>(row, factory);
}

VARIANT Number(LONG value) {
  VARIANT number;
  VariantInit(&number);
  number.vt = VT_I4;
  number.lVal = value;
  return number;
}

}  // namespace

// Returns a copy, so callers get four ids that belong together and need not hold this lock during
// a server call.
CRunFactory::Owner CRunFactory::OwnerIds() {
  const ScopedLock guard(this);
  return owner_;
}

// Both ids yield the same pointer, cast through IDispatchImpl to name one base path. No reference
// is added here.
IUnknown* CRunFactory::OwnFaceFor(REFIID iid) {
  if (iid == IRunFactory::kIid || iid == IBaseFactoryEx::kIid) {
    return static_cast<IRunFactory*>(static_cast<IDispatchImpl<IRunFactory>*>(this));
  }
  if (iid == _IRunFactoryOfTestInstance::kIid) return static_cast<_IRunFactoryOfTestInstance*>(this);
  return nullptr;
}

HRESULT CRunFactory::InterfaceSupportsErrorInfo(REFIID riid) {
  if (riid == IRunFactory::kIid || riid == IBaseFactoryEx::kIid) return S_OK;
  return Base::InterfaceSupportsErrorInfo(riid);
}

// The base is initialized first; if it fails, owner_ keeps its old ids.
HRESULT CRunFactory::InitializeForTestInstance(const CRemApiLinkXPtr& link, LONG testSetId, LONG testId,
                                               const VARIANT& instanceKey, LONG instanceNumber,
                                               VARIANT_BOOL instanceIsVirtual) {
  return FailOnThrow([&]() -> HRESULT {
    const ScopedLock guard(this);
    const HRESULT hr = CBaseFactory::InitializeFactory(kTestInstanceType,
                                                       instanceKey, instanceIsVirtual != VARIANT_FALSE, link);
    if (FAILED(hr)) return hr;
    owner_.test = testId;
    owner_.testSet = testSetId;
    owner_.instanceNumber = instanceNumber;
    const VARIANT& key =
        instanceKey.vt == (VT_BYREF | VT_VARIANT) && instanceKey.pvarVal ? *instanceKey.pvarVal : instanceKey;
    // A VT_I4 key is the instance id itself: 57 gives 57. Other types are read as text, either an
    // extensible ID, whose numeric part is taken, or a plain number.
    if (key.vt == VT_I4) {
      owner_.instance = key.lVal;
    } else {
      const CBstr text(CBstr::FromVariant(key));
      owner_.instance = CExtensibleID::Parse(text) ? CExtensibleID::GetIdFromText(text) : StrToLong(text.View());
    }
    return hr;
  });
}

// The text's order is test set, test, instance: "3~15~57" gives testSet 3, test 15 and instance
// 57. instanceNumber keeps its value. The lock ends with the block, before the base gets the
// event, which it does for every event value.
LONG CRunFactory::OnNotify(LONG& eventValue, CBstr& text, void* argument) {
  if (eventValue == kOwnerGotId) {
    const ScopedLock guard(this);
    LONG testSet = -1;
    LONG test = -1;
    LONG instance = -1;
    ParseTildeTriple(text, testSet, test, instance);
    owner_.testSet = testSet;
    owner_.test = test;
    owner_.instance = instance;
  }
  return Base::OnNotify(eventValue, text, argument);
}

// Needs the binding to a project, and turns a failed allocation into E_OUTOFMEMORY instead of
// letting it leave as an exception.
HRESULT CRunFactory::CreateItemObject(RefPtr<ICachedEntity>& item) {
  const std::shared_ptr<CItemBinding> binding = ItemBinding();
  if (!binding) return Fail(1021, u"Not connected to a project.");
  try {
    item = RefPtr<ICachedEntity>(
        new SharedEntityRef(std::make_shared<CQvBaseRun>(binding, EntityExtensionKindOf(Row()), Link())));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT CRunFactory::InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) {
  HRESULT hr = Base::InitItemSubtype(item, key, link);
  if (FAILED(hr)) return hr;
  CQvBaseRun* run = RunOf(&item);
  const VARIANT& given = key.vt == (VT_BYREF | VT_VARIANT) && key.pvarVal ? *key.pvarVal : key;
  // Only a VT_NULL key means a new run. An existing run's key leaves here with S_OK and takes no
  // ids from the factory.
  if (!run || given.vt != VT_NULL) return S_OK;
  const Owner owner = OwnerIds();
  VARIANT data;
  VariantInit(&data);
  data.vt = VT_ARRAY | VT_VARIANT;
  data.parray = SafeArrayCreateVector(VT_VARIANT, 0, 4);
  if (!data.parray) return E_OUTOFMEMORY;
  // The order is what AttachToOwner receives: test 15, set 3, instance number 2 and instance 57
  // arrive as 15, 3, 2, 57. The test comes before the set here, unlike in the notification text.
  const LONG values[4] = {owner.test, owner.testSet, owner.instanceNumber, owner.instance};
  for (LONG i = 0; i < 4 && SUCCEEDED(hr); ++i) {
    VARIANT value = Number(values[i]);
    hr = SafeArrayPutElement(data.parray, &i, &value);
  }
  if (SUCCEEDED(hr)) hr = run->AttachToOwner(data);
  // Destroys the array on success and failure alike; SafeArrayPutElement copied the values into
  // it.
  VariantClear(&data);
  return hr;
}

HRESULT CRunFactory::CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) {
  return WrapItemAs<CRun>(*this, entity, item, WrapperExtensionKindOf(Row()));
}

HRESULT CRunFactory::FillQvFields() {
  const ScopedLock guard(this);
  HRESULT hr = Base::FillQvFields();
  if (FAILED(hr)) return hr;
  // The configuration's, the test's and the test set's names and the
  // alerts the server sends with each run.
  for (const char16_t* name : {u"TSC_NAME", u"TS_NAME", u"CY_CYCLE", u"ALERT_DATA"}) {
    // The first field that cannot be set ends the call with its error.
    if (FAILED(hr = SetFieldGroupOfField(CBstr(name), 0))) return hr;
  }
  return S_OK;
}

HRESULT CRunFactory::FetchList(FetchListParams& params) {
  const EntityTypeInfo* type = FieldType();
  const IObjectTypeTable* types = ObjectTypeTable();
  // The chunk size comes from the factory's own type, else from the type found by table name, else
  // from EntityTypeInfo's default.
  if (!type && types) type = types->FindByTable(TableName());
  const LONG limit = type ? type->fetchChunkSize : EntityTypeInfo{}.fetchChunkSize;
  CFrec request;
  std::map<LONG, CBstr> levels;
  const bool grouped = BuildListRequest(params.filter, params.fields, limit, request, levels);
  // For the connection's factory the three ids are -1, so the request names no owner.
  const Owner owner = OwnerIds();
  request.AddLong(u"TESTSET", owner.testSet);
  request.AddLong(u"TESTID", owner.test);
  request.AddLong(u"TEST_INSTANCE", owner.instance);
  request.Set(u"HAS_LINKAGE", u"");
  request.Set(u"INCLUDE_RELATED_DATA", u"");
  CBstr answer;
  HRESULT hr = CallServer(&IQvServerApi::GetRunValue, request, answer);
  if (FAILED(hr)) return hr;
  CFillFieldsParams fill(params, answer);
  // The answer is read with the same grouping the request was built with, so both values travel on
  // to ReadListAnswer.
  fill.groupingRequested = grouped;
  fill.groupingFields = std::move(levels);
  return ReadListAnswer(fill);
}

// The deletion itself happens here. The caller's request is rewritten only at the end, so an error
// leaves it as it came in.
HRESULT CRunFactory::BeforeRemoveItems(const CBstr& ids, const CBstr&, CFrec& request) {
  return FailOnThrow([&]() -> HRESULT {
    const Owner owner = OwnerIds();
    CFrec sent;
    sent.AddLong(u"TESTSET", owner.testSet);
    sent.AddLong(u"TESTKEY", owner.test);
    sent.AddLong(u"TEST_INSTANCE", owner.instance);
    sent.Add(u"IDS", ids);
    CBstr answerText;
    HRESULT hr = CallServer(&IQvServerApi::DeleteRun, sent, answerText);
    if (FAILED(hr)) return hr;
    CFrec answer(answerText);
    answer.ReadRecord();
    // These are the ids the server reports as removed, not the ones asked for, and they are what
    // the caller gets back in request.
    const CBstr removed = answer.Get(u"IDS");
    // The loaded test instances take the fields the removal changed.
    CFrec data(answer.Get(u"DATA"));
    while (data.ReadRecord() == 1) {
      // A record without changed fields has nothing to tell the instances and is passed over.
      if (!data.Exists(u"TS_FIELDS")) continue;
      CBstr fields = data.Get(u"TS_FIELDS");
      LONG event = kFieldsChanged;
      if (FAILED(hr = NotifyOwner(event, fields))) return hr;
    }
    request = CFrec();
    request.Add(u"IDS", removed);
    return S_OK;
  });
}

HRESULT CRunFactory::DeleteDuplicateRuns() {
  const CLogRecord trace = WrapperTrace("DeleteDuplicateRuns", this);
  return E_NOTIMPL;
}

HRESULT CRunFactory::get_UniqueRunName(BSTR* pVal) {
  const CLogRecord trace = WrapperTrace("get_UniqueRunName", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    DATE now = 0;
    // The server's clock is used, so the name does not depend on the client machine's time.
    HRESULT hr = Link().GetServerTime(&now);
    if (FAILED(hr)) return hr;
    BSTR time = nullptr;
    BSTR date = nullptr;
    if (!Global::DateAndTimeNames(now, &time, &date, 1)) return E_INVALIDARG;
    // Gives "Run_", the date, "_" and the time. The name must be joined before the two BSTRs are
    // freed.
    const CBstr name = CBstr(u"Run_") + CBstr(date) + CBstr(u"_") + CBstr(time);
    SysFreeString(time);
    SysFreeString(date);
    *pVal = name.AllocSysString();
    return S_OK;
  } catch (...) {
    return Fail(5000, u"Unknown error");
  }
}

// -1 for the test set or the instance leaves that condition out; the test id is applied in every
// case. S_FALSE with a null run means that no run matched.
HRESULT CRunFactory::GetLastRun(LONG testId, LONG testSetId, LONG instanceId, IDispatch** run) {
  if (!run) return E_POINTER;
  *run = nullptr;
  return FailOnThrow([&]() -> HRESULT {
    CComPtr<IDispatch> filterObject;
    HRESULT hr = NewFilter(&filterObject);
    if (FAILED(hr)) return hr;
    CComPtr<IQvFilter> filter;
    if (!filterObject || FAILED(filterObject->QueryInterface(IQvFilter::kIid, reinterpret_cast<void**>(&filter))) ||
        !filter) {
      return E_POINTER;
    }
    if (FAILED(hr = PutCondition(filter.get(), u"RN_DRAFT", CBstr(u"N")))) return hr;
    // Leaves out runs whose status is null or empty, just as the condition before it leaves out
    // drafts.
    if (FAILED(hr = PutCondition(filter.get(), u"RN_STATUS", CBstr(u"Not (NULL Or '')")))) return hr;
    if (FAILED(hr = PutCondition(filter.get(), u"RN_TEST_ID", CBstr(testId)))) return hr;
    if (testSetId != -1 && FAILED(hr = PutCondition(filter.get(), u"RN_CYCLE_ID", CBstr(testSetId)))) return hr;
    // The instance's runs: its id is a column of the run itself, which
    // says what a cross filter of the test instances would.
    if (instanceId != -1 && FAILED(hr = PutCondition(filter.get(), u"RN_TESTCYCL_ID", CBstr(instanceId)))) return hr;
    BSTR column = SysAllocString(u"RN_RUN_ID");
    hr = filter->put_Order(column, 1);
    // Order and direction are both set on the run ID, because with a limit of one the sort decides
    // which run comes back.
    if (SUCCEEDED(hr)) hr = filter->put_OrderDirection(column, 1);
    SysFreeString(column);
    if (FAILED(hr)) return hr;
    CComPtr<ISupportFetchLimit> limit;
    // The limit is set only if the filter offers this interface. Without it the list may hold
    // several runs, which the count check below answers with E_FAIL.
    if (SUCCEEDED(filter->QueryInterface(ISupportFetchLimit::kIid, reinterpret_cast<void**>(&limit))) && limit) {
      if (FAILED(hr = limit->put_FetchLimit(1))) return hr;
    }
    CComPtr<IList> list;
    if (FAILED(hr = filter->NewList(&list))) return hr;
    LONG count = 0;
    if (FAILED(hr = list->get_Count(&count))) return hr;
    // S_FALSE passes SUCCEEDED, so a caller has to look at the pointer as well.
    if (count == 0) return S_FALSE;
    if (count > 1) return E_FAIL;
    VARIANT item;
    VariantInit(&item);
    if (FAILED(hr = list->get_Item(1, &item))) return hr;
    // The VARIANT's reference passes to the caller, which is why item is not cleared on this path.
    if (item.vt == VT_DISPATCH && item.pdispVal) {
      *run = item.pdispVal;
      return S_OK;
    }
    VariantClear(&item);
    return E_FAIL;
  });
}

void RegisterRunFactory() {
  // Does nothing if the class has no row.
  if (const FactoryClass* row = FindFactoryClass(kClass)) SetFactoryObjectMaker(*row, &MakeRunFactory);
}

void UnregisterRunFactory() {
  if (const FactoryClass* row = FindFactoryClass(kClass)) SetFactoryObjectMaker(*row, nullptr);
}
