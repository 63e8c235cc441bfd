// The run-step factories: adding steps to their run, listing and removing
// them, and the run key that follows the run.
#include "client/entities/test_lab/run_steps/step_factory.h"

#include <map>

#include "client/core/entities/entity_key.h"
#include "client/core/errors/global_errors.h"
#include "client/core/records/frec.h"
#include "client/core/text/string_table.h"
#include "client/core/values/variant_helpers.h"
#include "client/entities/test_lab/run_steps/step.h"
#include "client/entities/test_lab/run_steps/step_entity.h"
#include "client/framework/factory_template/added_item.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/own_item_wrapper.h"
#include "client/framework/factory_template/shared_entity_ref.h"
#include "platform/automation/safearray.h"

namespace {

constexpr LONG kRunType = 8;
constexpr LONG kOwnerGotId = 9;
constexpr LONG kWrongCount = 1561;
constexpr UINT kWrongCountMessage = 228;
constexpr LONG kNotCreated = 1421;
constexpr UINT kNotCreatedMessage = 218;
constexpr LONG kDisabledByEvent = 1800;
constexpr UINT kDisabledByEventMessage = 429;
constexpr UINT kEmptyParameterMessage = 236;
constexpr UINT kNoRunMessage = 103;
// Seven elements: name, status, description, path, line number, mode, order.
constexpr LONG kMostElements = 7;

// A by-reference VARIANT is looked through once; any deeper reference is
// left as it is, and refused as a type the factory does not take.
const VARIANT& Referred(const VARIANT& value) {
  // A reference whose pointer is null is returned as it stands, so the result can be read without
  // a further null check.
  if (value.vt == (VT_BYREF | VT_VARIANT) && value.pvarVal) return *value.pvarVal;
  return value;
}

// Only arrays whose elements are VARIANTs count. An array of strings (VT_ARRAY | VT_BSTR) fails
// this test and is refused later with E_INVALIDARG.
bool IsArrayOfVariants(const VARIANT& value) {
  return value.vt == (VT_ARRAY | VT_VARIANT) || value.vt == (VT_ARRAY | VT_VARIANT | VT_BYREF);
}

// The class is a template argument, so each instance is a plain function that can be stored as the
// maker of a factory row.
template <class Factory>
HRESULT MakeStepFactory(const FactoryClass& row, IUnknown** factory) {
  return MakeFactoryObject<CFactoryObject<IBaseFactory, Factory>>(row, factory);
}

}  // namespace

// Copies the key under the lock, so a caller can go on to a server call without holding it.
LONG CBaseStepFactory::RunKey() {
  const ScopedLock guard(this);
  return runKey_;
}

// Uses the factory's own type if it has one, else the type registered for its table, else the
// default size of an empty type description, so there is a size even before the types are known.
LONG CBaseStepFactory::FetchRange() {
  const EntityTypeInfo* type = FieldType();
  const IObjectTypeTable* types = ObjectTypeTable();
  if (!type && types) type = types->FindByTable(TableName());
  return type ? type->fetchChunkSize : EntityTypeInfo{}.fetchChunkSize;
}

// The owner type passed in is ignored and the run's type handed to the base in its place. If the
// base fails, the run key keeps its former value.
HRESULT CBaseStepFactory::InitializeFactory(LONG, const VARIANT& ownerKey, bool ownerIsVirtual,
                                            const CRemApiLinkXPtr& link) {
  const ScopedLock guard(this);
  const HRESULT hr = CBaseFactory::InitializeFactory(kRunType, ownerKey, ownerIsVirtual, link);
  if (FAILED(hr)) return hr;
  const VARIANT& key = Referred(ownerKey);
  runKey_ = key.vt == VT_I4 ? key.lVal : CExtensibleID::GetIdFromText(CBstr(CBstr::FromVariant(key)));
  return hr;
}

LONG CBaseStepFactory::OnNotify(LONG& eventValue, CBstr& text, void* argument) {
  const ScopedLock guard(this);
  // Taken over before the base handles the event, so anything the base does with it already meets
  // the new run key.
  if (eventValue == kOwnerGotId) runKey_ = RunIdOfText(text);
  return CQvBaseFactory::OnNotify(eventValue, text, argument);
}

HRESULT CBaseStepFactory::AddItem(VARIANT ItemData, IDispatch** pItem) {
  const CLogRecord trace = WrapperTrace("AddItem", this);
  if (!pItem) return E_POINTER;
  *pItem = nullptr;
  try {
    // The cached list is dropped before the data is looked at, so even a refused add costs the
    // next listing a fresh fetch.
    HRESULT hr = InvalidateListCache();
    if (FAILED(hr)) return hr;
    const VARIANT& data = Referred(ItemData);
    if (data.vt == VT_EMPTY) return E_INVALIDARG;
    const LONG runKey = RunKey();
    // Checked before both ways of adding: a step without a run can be neither posted at once nor
    // made for the client to fill.
    if (runKey == -1) return Global::MakeQvError(E_INVALIDARG, kEmptyParameterMessage, SourceGuid(), IID_IBaseFactory);
    // A new step the client fills and posts: the template makes it and
    // asks the event handlers whether it may be added.
    if (data.vt == VT_NULL) return AddItemBody(data, pItem);
    return AddOnServer(data, runKey, pItem);
  } catch (...) {
    // An exception may come after the item was set; it is released here so that a failed call does
    // not also hand out a reference.
    if (*pItem) {
      (*pItem)->Release();
      *pItem = nullptr;
    }
    return FailCaught();
  }
}

// Starts from defaults and lets the array replace them from the front. An array with bounds 1 to 3
// sets name, status and description from indexes 1, 2 and 3; path stays empty, line and mode stay
// 0 and order stays -4. A plain string sets the name alone.
HRESULT CBaseStepFactory::BuildAddRequest(const VARIANT& data, LONG runKey, CFrec& request) {
  CBstr name;
  CBstr status(qv::core::LoadStringResource(kNoRunMessage));
  CBstr description;
  CBstr path;
  CBstr line(u"0");
  CBstr mode(u"0");
  CBstr order(u"-4");
  const bool array = IsArrayOfVariants(data);
  if (array) {
    SAFEARRAY* elements = nullptr;
    HRESULT hr = GetVariantSafeArray(data, &elements);
    if (FAILED(hr)) return hr;
    // These starting values describe an empty array. An array without elements passes the size
    // test, skips the loop and is refused below for its empty name.
    LONG lower = 0, upper = -1;
    if (FAILED(hr = SafeArrayGetLBound(elements, 1, &lower)) || FAILED(hr = SafeArrayGetUBound(elements, 1, &upper))) {
      return hr;
    }
    // Compares the distance between the bounds, one less than the count: 0 to 6 gives 6 and passes
    // as seven elements, 0 to 7 gives 7 and is refused.
    if (upper - lower > kMostElements - 1) {
      return Global::MakeQvError(kWrongCount, kWrongCountMessage, SourceGuid(), IID_IBaseFactory);
    }
    // The order of the slots is what gives an array position its meaning for callers; changing it
    // would put their texts into other entries.
    CBstr* const slots[kMostElements] = {&name, &status, &description, &path, &line, &mode, &order};
    for (LONG i = 0; i <= upper - lower; ++i) {
      LONG index = lower + i;
      VARIANT element;
      VariantInit(&element);
      if (FAILED(hr = SafeArrayGetElement(elements, &index, &element))) return hr;
      *slots[i] = CBstr(CBstr::FromVariant(Referred(element)));
      // SafeArrayGetElement hands out a copy, which has to be released on each pass.
      VariantClear(&element);
    }
  } else if (data.vt == VT_BSTR) {
    name = CBstr(data.bstrVal ? data.bstrVal : u"");
  } else {
    return E_INVALIDARG;
  }
  if (name.IsEmpty()) return E_INVALIDARG;
  request.Add(u"RUNKEY", CBstr(runKey));
  request.Add(u"STEPNAME", name);
  request.Add(u"LINENUMBER", line);
  request.Add(u"MODE", mode);
  request.Add(u"STATUS", status);
  // A step added by name alone is sent without these two entries, rather than with empty ones.
  if (array) {
    request.Add(u"DESCRIPTION", description);
    request.Add(u"PATH", path);
  }
  request.Add(u"ORDER", order);
  return S_OK;
}

// The event handlers are asked first, so a refusal sends nothing to the server. They see the data
// before its form is checked, and may thus be asked about an item that is then rejected.
HRESULT CBaseStepFactory::AddOnServer(const VARIANT& data, LONG runKey, IDispatch** item) {
  CRemApiLinkXPtr link = Link();
  if (link.NotifyAddingItem(TableName(), data) == VARIANT_FALSE) {
    return Global::MakeQvError(kDisabledByEvent, kDisabledByEventMessage, SourceGuid(), IID_IBaseFactory);
  }
  CFrec request;
  HRESULT hr = BuildAddRequest(data, runKey, request);
  if (FAILED(hr)) return hr;
  CBstr answer;
  if (FAILED(hr = CallServer(&IQvServerApi::PostStep, request, answer))) return hr;
  CFrec read(answer);
  read.ReadRecord();
  const LONG id = read.GetLong(u"ID");
  // The call can succeed without a step having been made; an ID of 0 or -1 in the answer is
  // reported as not created.
  if (id == 0 || id == -1) {
    return Global::MakeQvError(kNotCreated, kNotCreatedMessage, SourceGuid(), IID_IBaseFactory);
  }
  // The new step is fetched by its id through get_Item instead of being built from the answer, so
  // it is handed out like any other item of the factory.
  return HandOutAddedItem(link, TableName(), item, [&](IDispatch** made) { return get_Item(IdKey(id), made); });
}

HRESULT CBaseStepFactory::FetchList(FetchListParams& params) {
  CFrec request;
  // Filled while the request is built and needed again when the answer is read, so it has to
  // outlive the server call.
  std::map<LONG, CBstr> levels;
  const bool grouped = BuildListRequest(params.filter, params.fields, FetchRange(), request, levels);
  request.Add(u"RUNKEY", CBstr(RunKey()));
  request.Add(u"HAS_LINKAGE", u"");
  request.Add(u"INCLUDE_RELATED_DATA", u"");
  CBstr answer;
  HRESULT hr = CallServer(&IQvServerApi::GetStepValue, request, answer);
  if (FAILED(hr)) return hr;
  CBstr steps;
  CBstr tests;
  // The test records are taken out before the list is read, so they cannot turn up as rows among
  // the steps.
  SplitEmbeddedTests(answer, steps, tests);
  KeepTestRecords(Link(), tests);
  CFillFieldsParams fill(params, steps);
  fill.groupingRequested = grouped;
  fill.groupingFields = std::move(levels);
  return ReadListAnswer(fill);
}

// Sends the deletion itself, then replaces the caller's request with the ids the server answered.
// If steps 4, 5 and 6 are asked for and the answer names 4 and 6, only those two are passed on.
// When the server call fails, the request is left as it was.
HRESULT CBaseStepFactory::BeforeRemoveItems(const CBstr& ids, const CBstr&, CFrec& request) {
  try {
    CFrec sent;
    sent.Add(u"RUNKEY", CBstr(RunKey()));
    sent.Add(u"IDS", ids);
    CBstr answer;
    const HRESULT hr = CallServer(&IQvServerApi::DeleteStep, sent, answer);
    if (FAILED(hr)) return hr;
    CFrec read(answer);
    read.ReadRecord();
    request = CFrec();
    request.Add(u"IDS", read.Get(u"IDS"));
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CBaseStepFactory::CreateItemObject(RefPtr<ICachedEntity>& item) {
  return MakeLinkedItemEntity<CQvBaseStep>(*this, ItemBinding(), item);
}

// The run is attached before the wrapper is made, so a client does not get hold of a step that
// lacks its run. If that fails, no wrapper is made and the result is null.
HRESULT CBaseStepFactory::CreateItemCOMWrapper(std::shared_ptr<CQvBaseField> entity, IDispatch** item) {
  if (CQvBaseStep* step = StepOf(entity.get())) {
    const HRESULT hr = step->AttachToOwner(runKey_);
    if (FAILED(hr)) {
      if (item) *item = nullptr;
      return hr;
    }
  }
  return WrapItemAs<CStep>(*this, entity, item);
}

// A class without a row in the factory table is passed over silently; the other one is still
// registered.
void RegisterStepFactories() {
  if (const FactoryClass* row = FindFactoryClass(u"CStepFactory")) {
    SetFactoryObjectMaker(*row, &MakeStepFactory<CStepFactory>);
  }
  if (const FactoryClass* row = FindFactoryClass(u"CBPStepFactory")) {
    SetFactoryObjectMaker(*row, &MakeStepFactory<CBPStepFactory>);
  }
}

void UnregisterStepFactories() {
  for (const char16_t* name : {u"CStepFactory", u"CBPStepFactory"}) {
    // A null maker is what gives the row back to the template; rows that are not found are
    // skipped, as when registering.
    if (const FactoryClass* row = FindFactoryClass(name)) SetFactoryObjectMaker(*row, nullptr);
  }
}
