// The step-parameter factory: the run and step it serves, adding
// parameters under a step, its filtered lists and its refused removal.
#include "client/entities/business_components/bp_step_params/bp_step_param_factory.h"

#include <new>

#include "client/core/errors/global_errors.h"
#include "client/core/records/frec.h"
#include "client/entities/business_components/bp_step_params/bp_step_param.h"
#include "client/entities/test_lab/run_steps/step_entity.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/own_item_wrapper.h"
#include "client/framework/factory_template/shared_entity_ref.h"
#include "client/idl/filter.h"

namespace {

constexpr LONG kRunType = 8;
constexpr LONG kStepType = 9;
// An event code, compared only with eventValue; that it equals kStepType is a coincidence of two
// separate number ranges, so the two must not be merged.
constexpr LONG kStepCreated = 9;
// The project's question to an entity for one of its fields' text.
constexpr LONG kFieldValueQuestion = 17;
constexpr LONG kNotFromRun = 1002;
constexpr LONG kDisabledByEvent = 1800;
constexpr LONG kWrongElements = 5103;
constexpr LONG kUnexpected = 5000;
constexpr char16_t kSource[] = u"CBPStepParamFactory";

// Unwraps one level of VT_BYREF | VT_VARIANT, the form script callers often pass. The result
// refers to the caller's own variant, so it may be used only while that variant lives.
const VARIANT& Referred(const VARIANT& value) {
  if (value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal) return *value.pvarVal;
  return value;
}

// A VT_I4 key is the id itself; any other type is turned into text and parsed by RunIdOfText,
// which is how a full key text yields its id.
LONG IdOfKey(const VARIANT& key) {
  const VARIANT& given = Referred(key);
  return given.vt == VT_I4 ? given.lVal : RunIdOfText(CBstr(CBstr::FromVariant(given)));
}

HRESULT MakeBPStepParamFactory(const FactoryClass& row, IUnknown** factory) {
  return MakeFactoryObject<CFactoryObject<IBaseFactory, CBPStepParamFactory>>(row, factory);
}

}  // namespace

LONG CBPStepParamFactory::RunId() {
  const ScopedLock guard(this);
  return runId_;
}

LONG CBPStepParamFactory::StepId() {
  const ScopedLock guard(this);
  return stepId_;
}

// Binds in two stages: the owner's type and id are stored under the lock, then a step-owned
// factory asks its step for the run. With owner type 9 and key 45 the first stage leaves stepId_
// 45 and runId_ -1; an answer of "12" then makes runId_ 12.
HRESULT CBPStepParamFactory::InitializeFactory(LONG ownerTypeCode, const VARIANT& ownerKey, bool ownerIsVirtual,
                                               const CRemApiLinkXPtr& link) {
  const bool byStep = ownerTypeCode == kStepType;
  CBstr stepKey;
  {
    const ScopedLock guard(this);
    // Any owner type other than 9 is bound as a run, here and in ownerType_ below, so the base and
    // this class agree on the owner.
    const HRESULT hr = CBaseFactory::InitializeFactory(byStep ? kStepType : kRunType, ownerKey, ownerIsVirtual, link);
    if (FAILED(hr)) return hr;
    ownerType_ = byStep ? kStepType : kRunType;
    const LONG id = IdOfKey(ownerKey);
    runId_ = byStep ? -1 : id;
    stepId_ = byStep ? id : -1;
    // Copied while the lock is held, because the question further down is asked after it is
    // released.
    if (byStep) GetOwnerKeyText(stepKey);
  }
  if (!byStep) return S_OK;
  // The step's run: the step answers with its run column, asked through
  // the project's registry with no lock held, as a notification is.
  const RefPtr<CProjectData> project = Project();
  if (!project) return S_OK;
  LONG question = kFieldValueQuestion;
  CBstr text(u"ST_RUN_ID");
  // The text argument works both ways: it goes in as the column name and comes back as the value.
  // Without an answer runId_ stays -1 and the call still succeeds; lists are then narrowed by the
  // step alone.
  if (project->QuerySubscriberOf(CKeyedText{kStepType, stepKey}, question, text, nullptr) != S_OK) return S_OK;
  const LONG run = RunIdOfText(text);
  const ScopedLock guard(this);
  runId_ = run;
  return S_OK;
}

// Only an id below -1 is replaced, since -1 means no step and a stored id is final. A factory
// holding -10 that gets a text with id 57 serves step 57 from then on. The lock's block ends
// before the base handles the event, which it does for every event value.
LONG CBPStepParamFactory::OnNotify(LONG& eventValue, CBstr& text, void* argument) {
  {
    const ScopedLock guard(this);
    if (eventValue == kStepCreated && ownerType_ == kStepType && stepId_ < -1) {
      const LONG id = RunIdOfText(text);
      if (id >= 0) stepId_ = id;
    }
  }
  return CQvBaseFactory::OnNotify(eventValue, text, argument);
}

// Refusals come in a fixed order: a run-owned factory first, even with a null pItem, then the
// missing out pointer, then the data. VT_EMPTY is an invalid argument, whereas VT_NULL is the one
// value that makes a parameter.
HRESULT CBPStepParamFactory::AddItem(VARIANT ItemData, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("AddItem", this);
  if (pItem) *pItem = nullptr;
  try {
    LONG ownerType = -1;
    {
      const ScopedLock guard(this);
      ownerType = ownerType_;
    }
    if (ownerType == kRunType) {
      return Fail(kNotFromRun, u"Can not add BPStepParam to BPStepFactory created from Run.");
    }
    if (!pItem) return E_POINTER;
    HRESULT hr = InvalidateListCache();
    if (FAILED(hr)) return hr;
    const VARIANT& data = Referred(ItemData);
    if (data.vt == VT_EMPTY) return E_INVALIDARG;
    // A new parameter the client fills and posts: the template makes it
    // and asks the event handlers whether it may be added.
    if (data.vt == VT_NULL) return AddItemBody(data, pItem);
    // Parameters are made on the client only: any value is refused, after
    // the event handlers had their say.
    if (Link().NotifyAddingItem(TableName(), data) == VARIANT_FALSE) {
      return Fail(kDisabledByEvent, u"This method is disabled by event handler.");
    }
    return Fail(kWrongElements, u"Wrong number of array elements.");
  } catch (...) {
    // An exception may come after the item was stored in pItem; releasing it keeps a caller from
    // getting both an error and an object to free.
    if (pItem && *pItem) {
      (*pItem)->Release();
      *pItem = nullptr;
    }
    return FailCaught();
  }
}

// Lets the filter object merge the conditions instead of joining text by hand. The caller's text
// is set first and the ids are put on top of it: run 12 and step 45 give conditions on both
// columns, while an id below 1, such as -1 or a temporary -10, adds none.
HRESULT CBPStepParamFactory::NarrowedFilter(const CBstr& filter, CBstr& narrowed) {
  narrowed = filter;
  CComPtr<IBaseFactory> face;
  HRESULT hr = AutomationFace()->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&face));
  if (FAILED(hr)) return hr;
  CComPtr<IDispatch> object;
  if (FAILED(hr = face->get_Filter(&object)) || !object) return FAILED(hr) ? hr : E_UNEXPECTED;
  CComPtr<IQvFilter> made;
  if (FAILED(hr = object->QueryInterface(IQvFilter::kIid, reinterpret_cast<void**>(&made)))) return hr;
  if (FAILED(hr = made->put_Text(filter))) return hr;
  const LONG run = RunId();
  const LONG step = StepId();
  if (run >= 1 && FAILED(hr = made->put_Filter(CBstr(u"BPSP_RUN_ID"), CBstr(run)))) return hr;
  if (step >= 1 && FAILED(hr = made->put_Filter(CBstr(u"BPSP_STEP_ID"), CBstr(step)))) return hr;
  BSTR text = nullptr;
  if (FAILED(hr = made->get_Text(&text))) return hr;
  narrowed = CBstr(text, false);
  return S_OK;
}

// Sends the narrowed filter as IDS, with FIELDS only when particular fields are asked for, and
// lets ReadListAnswer fill params from the reply. Exceptions become an HRESULT first, so that each
// failure leaves through the same error report below.
HRESULT CBPStepParamFactory::FetchList(FetchListParams& params) {
  HRESULT hr = S_OK;
  try {
    CBstr filter;
    if (SUCCEEDED(hr = NarrowedFilter(params.filter, filter))) {
      CFrec request;
      request.Add(u"IDS", filter);
      if (!params.fields.IsEmpty()) request.Add(u"FIELDS", params.fields);
      CBstr answer;
      if (SUCCEEDED(hr = CallServer(&IQvServerApi::GetBPStepParamValue, request, answer))) {
        CFillFieldsParams fill(params, answer);
        hr = ReadListAnswer(fill);
      }
    }
  } catch (...) {
    hr = FailCaught();
  }
  if (SUCCEEDED(hr)) return hr;
  // Only FACILITY_ITF results carry a code of the client's own: 0x800403EA gives 1002, while
  // E_OUTOFMEMORY, of another facility, is reported as 5000.
  const LONG code = HRESULT_FACILITY(hr) == FACILITY_ITF ? HRESULT_CODE(hr) : kUnexpected;
  std::u16string method = u"FillItemList::";
  method += params.filter.View();
  return Global::MakeQvError4NoncreatableCoclass(code, kSource, method.c_str(), nullptr);
}

HRESULT CBPStepParamFactory::BeforeRemoveItems(const CBstr& ids, const CBstr&, CFrec&) {
  // The server offers no removal of step parameters: a stored one is
  // refused here, since saying it was removed would leave its row behind.
  std::u16string text = u"Stored step parameters cannot be removed: ";
  text += ids.View();
  const GUID source = FieldType() ? FieldType()->typeGuid : GUID{};
  return Global::MakeError(E_NOTIMPL, text.c_str(), source, IID_IBaseFactory);
}

HRESULT CBPStepParamFactory::CreateItemObject(RefPtr<ICachedEntity>& item) {
  const std::shared_ptr<CItemBinding> binding = ItemBinding();
  if (!binding) return Fail(1021, u"Not connected to a project.");
  try {
    item = RefPtr<ICachedEntity>(new SharedEntityRef(std::make_shared<CQvBaseBPStepParam>(binding)));
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// Hands the parameter its ids before it is wrapped, so the caller gets no wrapper whose SetUp
// failed. The ids are copied under the factory's lock and passed on after it is released; a
// run-owned factory passes -1 as the step.
HRESULT CBPStepParamFactory::CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) {
  if (CQvBaseBPStepParam* param = BPStepParamOf(entity.get())) {
    LONG run = -1, step = -1;
    {
      const ScopedLock guard(this);
      run = runId_;
      step = ownerType_ == kStepType ? stepId_ : -1;
    }
    const HRESULT hr = param->SetUp(run, step, Project());
    if (FAILED(hr)) {
      if (item) *item = nullptr;
      return hr;
    }
  }
  return WrapItemAs<CBPStepParam>(*this, entity, item);
}

// Does nothing when the class table has no such row.
void RegisterBPStepParamFactory() {
  if (const FactoryClass* row = FindFactoryClass(u"CBPStepParamFactory")) {
    SetFactoryObjectMaker(*row, &MakeBPStepParamFactory);
  }
}

void UnregisterBPStepParamFactory() {
  if (const FactoryClass* row = FindFactoryClass(u"CBPStepParamFactory")) SetFactoryObjectMaker(*row, nullptr);
}
