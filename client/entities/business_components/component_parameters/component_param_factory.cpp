/*
 * Lists, makes and removes the parameters of a component through simple-key server requests that
 * name the component's id. The owner id and the output-only flag sit under stateLock_, and methods
 * copy them out before they call further. What AddItem or a removal decides reaches
 * CheckCanAddItem and BeforeRemoveItems through a thread-local record, since those overrides have
 * no argument for it. BeforeRemoveItems makes the server's delete call itself, passes the report
 * back and tells the component about its remaining parameters.
 */
#include "client/entities/business_components/component_parameters/component_param_factory.h"

#include <mutex>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/permissions/group_gates.h"
#include "client/core/project/customization_service.h"
#include "client/core/project/project_data.h"
#include "client/core/records/frec.h"
#include "client/core/text/value_text.h"
#include "client/entities/business_components/component_parameters/flow_checks.h"
#include "client/entities/business_components/component_parameters/owner_version.h"
#include "client/entities/business_components/components/component_factory.h"
#include "client/framework/factory/list_params.h"
#include "client/framework/factory_overrides/fetch_request_keys.h"
#include "client/idl/filter.h"

namespace {

constexpr LONG kEventRefused = 1800;
constexpr UINT kEventRefusedMessage = 429;
constexpr LONG kWrongArrayLength = 5103;
constexpr UINT kWrongArrayLengthMessage = 228;
constexpr LONG kInputParams = 25;
constexpr LONG kOutputParams = 26;

// Unwraps one level of by-reference VARIANT so that AddItem judges the inner type. One whose
// pointer is null comes back as it is, still marked VT_BYREF.
const VARIANT& Given(const VARIANT& data) {
  return data.vt == (VT_BYREF | VT_VARIANT) && data.pvarVal ? *data.pvarVal : data;
}

// The decisions of the call under way on this thread: whether its add
// check passes as a change of tests, and whether its removal takes the
// parameters off the tests too (with the server's report). Kept per call
// so that no other call, on this factory or another thread, sees them.
struct CallDecisions {
  // The overrides compare this with their own address, so a call that reaches another parameter
  // factory on the same thread does not inherit the grant or the auto-delete choice.
  const void* factory = nullptr;
  bool addGranted = false;
  bool autoDelete = false;
  // Borrowed from the caller; it may be used only while the scope that set it is alive.
  CBstr* report = nullptr;
};
thread_local CallDecisions tCall;

// Restores the previous record on every way out, a thrown exception included, so nested calls on
// one thread unwind to the outer call's decisions.
class ScopedDecisions {
 public:
  explicit ScopedDecisions(const CallDecisions& decisions) : saved_(tCall) { tCall = decisions; }
  ~ScopedDecisions() { tCall = saved_; }
  ScopedDecisions(const ScopedDecisions&) = delete;
  ScopedDecisions& operator=(const ScopedDecisions&) = delete;

 private:
  CallDecisions saved_;
};

}  // namespace

// The older interface id is answered with the newer interface's pointer; other ids go to the base.
IUnknown* CComponentParamFactory::OwnFaceFor(REFIID iid) {
  if (iid == IComponentParamFactory::kIid) {
    return static_cast<IComponentParamFactory2*>(static_cast<IDispatchImpl<IComponentParamFactory2>*>(this));
  }
  return Keyed::OwnFaceFor(iid);
}

HRESULT CComponentParamFactory::InterfaceSupportsErrorInfo(REFIID riid) {
  if (riid == IComponentParamFactory::kIid || riid == IComponentParamFactory2::kIid) return S_OK;
  return Keyed::InterfaceSupportsErrorInfo(riid);
}

HRESULT CComponentParamFactory::InitializeFactory(LONG ownerTypeCode, const VARIANT& ownerKey, bool ownerIsVirtual,
                                                  const CRemApiLinkXPtr& link) {
  {
    // The owner id is in place before the base initializes. stateLock_ is a leaf, so it is taken
    // last, and the block ends both locks before the base call.
    const ScopedLock guard(this);
    const LONG component = ComponentOwnerIdOfKey(ownerKey);
    const std::lock_guard state(stateLock_);
    ownerComponentId_ = component;
  }
  return Keyed::InitializeFactory(ownerTypeCode, ownerKey, ownerIsVirtual, link);
}

void CComponentParamFactory::SetOutputOnly(bool outputOnly) {
  const std::lock_guard guard(stateLock_);
  outputOnly_ = outputOnly;
}

LONG CComponentParamFactory::OwnerComponentId() {
  const std::lock_guard guard(stateLock_);
  return ownerComponentId_;
}

HRESULT CComponentParamFactory::UpdateExistingComponentParamFactory(LONG nParentCompId) {
  const CLogRecord trace = WrapperTrace("UpdateExistingComponentParamFactory", this);
  const std::lock_guard guard(stateLock_);
  ownerComponentId_ = nParentCompId;
  return S_OK;
}

// An owner id of -1 means that no component is known; OWNER_ID is then left out, so the request is
// not tied to one.
HRESULT CComponentParamFactory::AddOwnerContext(CFrec& request, const CBstr&) {
  const LONG component = OwnerComponentId();
  if (component != -1) request.AddLong(u"OWNER_ID", component);
  // A baseline's or a version's component lists the ones it had.
  CBstr owner;
  GetOwnerKeyText(owner);
  component_items::AddOwnerVersion(request, owner);
  return S_OK;
}

// The base sets the item up first. The owner id and the mode are copied under one lock so that
// they belong together, and InitParam runs after its release. A null key marks a new parameter.
HRESULT CComponentParamFactory::InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) {
  const HRESULT hr = Keyed::InitItemSubtype(item, key, link);
  if (FAILED(hr)) return hr;
  auto* param = dynamic_cast<CQvBaseComponentParam*>(&item);
  if (!param) return E_NOINTERFACE;
  LONG component = -1;
  bool outputOnly = false;
  {
    const std::lock_guard guard(stateLock_);
    component = ownerComponentId_;
    outputOnly = outputOnly_;
  }
  return param->InitParam(component, outputOnly, key.vt == VT_NULL);
}

// Narrows the filter if needed, sends GetSimpleKeyEntity with the owner's context and reads the
// answer into params.
HRESULT CComponentParamFactory::FetchList(FetchListParams& params) {
  return FailOnThrow([&]() -> HRESULT {
    bool outputOnly = false;
    {
      const std::lock_guard guard(stateLock_);
      outputOnly = outputOnly_;
    }
    CBstr filterText = params.filter;
    HRESULT hr = S_OK;
    // The output condition is added through a filter object: it takes the caller's text, gets
    // FP_IS_OUT set to Y and is read back as text, so the caller's own conditions go along with
    // it.
    if (outputOnly) {
      CComPtr<IDispatch> made;
      if (FAILED(hr = NewFilter(&made))) return hr;
      CComPtr<IQvFilter> filter;
      if (!made || FAILED(hr = made->QueryInterface(IQvFilter::kIid, reinterpret_cast<void**>(&filter)))) {
        return FAILED(hr) ? hr : E_FAIL;
      }
      BSTR text = filterText.AllocSysString();
      hr = filter->put__Text(text);
      SysFreeString(text);
      if (FAILED(hr)) return hr;
      BSTR column = SysAllocString(u"FP_IS_OUT");
      BSTR yes = SysAllocString(u"Y");
      hr = filter->put_Filter(column, yes);
      SysFreeString(column);
      SysFreeString(yes);
      if (FAILED(hr)) return hr;
      BSTR read = nullptr;
      if (FAILED(hr = filter->get__Text(&read))) return hr;
      filterText = CBstr(read);
      SysFreeString(read);
    }
    CFrec request;
    std::map<LONG, CBstr> levels;
    // The grouping levels found while building the request are needed again to read the answer, so
    // they are kept and moved into fill below.
    const bool grouped =
        BuildListRequest(filterText, params.fields, SimpleKeyFetchRange(ServedType()), request, levels);
    request.Add(u"TABLE_NAME", TableName());
    if (FAILED(hr = AddOwnerContext(request, filterText))) return hr;
    CBstr answer;
    if (FAILED(hr = CallGeneric(CBstr(u"GetSimpleKeyEntity"), request, answer))) return hr;
    CFillFieldsParams fill(params, answer);
    fill.groupingRequested = grouped;
    fill.groupingFields = std::move(levels);
    return ReadListAnswer(fill);
  });
}

// A factory without an owner component succeeds with no grant, which leaves the decision to the
// ordinary add check. A component that cannot be fetched is a failure, not a refusal, and ends
// AddItem.
HRESULT CComponentParamFactory::MayAddAsTestChange(bool* granted) {
  *granted = false;
  const LONG id = OwnerComponentId();
  if (id < 0) return S_OK;
  CRemApiLinkXPtr link = Link();
  CComPtr<IDispatch> item;
  HRESULT hr = link.GetItemByTableNameAndId(CBstr(u"COMPONENT"), id, &item);
  if (FAILED(hr)) return hr;
  bool flow = false;
  if (FAILED(hr = StandsForFlow(item.get(), &flow))) return hr;
  *granted = flow && MayChangeTests(link);
  return S_OK;
}

// The grant counts only if the thread's record was set for this very factory; otherwise the base's
// check decides.
HRESULT CComponentParamFactory::CheckCanAddItem() {
  if (tCall.factory == this && tCall.addGranted) return S_OK;
  return Keyed::CheckCanAddItem();
}

HRESULT CComponentParamFactory::AddItem(VARIANT ItemData, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("AddItem", this);
  return FailOnThrow([&]() -> HRESULT {
    bool granted = false;
    // Decided once, ahead of both scopes below, so that they work from the same answer.
    HRESULT hr = MayAddAsTestChange(&granted);
    if (FAILED(hr)) return hr;
    if (!pItem) return E_POINTER;
    *pItem = nullptr;
    const VARIANT& given = Given(ItemData);
    {
      // The add check; the grant of a test change covers it alone.
      const ScopedDecisions decisions({this, granted, false, nullptr});
      if (FAILED(hr = InvalidateListCache())) return hr;
    }
    if (given.vt == VT_EMPTY) return E_INVALIDARG;
    // Only VT_NULL makes a parameter. Other data is shown to NotifyAddingItem and ends in an error
    // either way: 1800 if that answers VARIANT_FALSE, otherwise 5103.
    if (given.vt != VT_NULL) {
      const GUID source = EntityClasses::ComponentParam.clsid;
      if (Link().NotifyAddingItem(TableName(), given) == VARIANT_FALSE) {
        return Global::MakeQvError(kEventRefused, kEventRefusedMessage, source, IID_IBaseFactory);
      }
      return Global::MakeQvError(kWrongArrayLength, kWrongArrayLengthMessage, source, IID_IBaseFactory);
    }
    const ScopedDecisions decisions({this, granted, false, nullptr});
    return AddItemBody(given, pItem);
  });
}

// Both removals come through here. The record must be set before RemoveItemBody, because
// BeforeRemoveItems takes the auto-delete choice and the report's destination from it; it is gone
// again before the caller's report text is.
HRESULT CComponentParamFactory::RemoveWith(const VARIANT& key, bool autoDelete, CBstr* report) {
  {
    const std::lock_guard guard(stateLock_);
    autoDelete_ = autoDelete;
    autoDeletionResult_ = CBstr();
  }
  const ScopedDecisions decisions({this, false, autoDelete, report});
  return RemoveItemBody(key);
}

HRESULT CComponentParamFactory::RemoveItem(VARIANT ItemKey) {
  const CLogRecord trace = WrapperTrace("RemoveItem", this);
  return RemoveWith(ItemKey, false, nullptr);
}

HRESULT CComponentParamFactory::RemoveItemAndAutoDeleteFromTestLevel(VARIANT ItemKey, BSTR* pVal) {
  const CLogRecord trace = WrapperTrace("RemoveItemAndAutoDeleteFromTestLevel", this);
  // Cleared first, so a failed removal or an empty report leaves null. Otherwise the caller
  // receives a newly allocated string and has to free it.
  if (pVal) *pVal = nullptr;
  CBstr report;
  const HRESULT hr = RemoveWith(ItemKey, true, &report);
  if (SUCCEEDED(hr) && pVal && !report.IsEmpty()) *pVal = report.AllocSysString();
  return hr;
}

// The incoming content of request is dropped: it first carries the delete call and is then
// refilled with the server's answer for the caller to read.
HRESULT CComponentParamFactory::BeforeRemoveItems(const CBstr& ids, const CBstr&, CFrec& request) {
  const bool autoDelete = tCall.factory == this && tCall.autoDelete;
  request = CFrec();
  request.Add(u"TABLE_NAME", TableName());
  request.AddLong(u"OWNER_ID", OwnerComponentId());
  request.Add(u"IDS", ids);
  if (autoDelete) request.Add(u"AUTO_DELETION_FOR_TEST_PARAMS", u"");
  CBstr answerText;
  HRESULT hr = CallGeneric(CBstr(u"DeleteSimpleKeyEntity"), request, answerText);
  if (FAILED(hr)) return hr;
  CFrec answer(answerText);
  answer.ReadRecord();
  request = CFrec();
  request.SetText(answerText);
  request.ReadRecord();
  const CBstr report = answer.Get(u"AUTO_DELETION_RESULTS");
  {
    const std::lock_guard guard(stateLock_);
    autoDeletionResult_ = report;
  }
  if (autoDelete && tCall.report) *tCall.report = report;
  // The component learns whether it still has input and output parameters.
  for (const auto& [code, column] : {std::pair{kInputParams, u"CO_HAS_INPUT_PARAMS"},
                                     std::pair{kOutputParams, u"CO_HAS_OUTPUT_PARAMS"}}) {
    // An empty flag says nothing about that direction, so no event is sent for it. An answer that
    // fills only CO_HAS_OUTPUT_PARAMS leads to event 26 alone.
    CBstr flag = answer.Get(column);
    if (flag.IsEmpty()) continue;
    LONG event = code;
    hr = NotifyOwner(event, flag);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

void RegisterComponentParamFactory() { InstallKeyedFactory<CComponentParamFactory>(u"CComponentParamFactory"); }

void UnregisterComponentParamFactory() { RemoveKeyedFactory(u"CComponentParamFactory"); }
