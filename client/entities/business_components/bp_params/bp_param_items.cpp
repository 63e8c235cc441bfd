/*
 * Answers the automation calls on iterations, iteration values and flow parameters by checking the
 * call and handing it to the inner entity. Out slots are cleared before the attachment check, so a
 * refused call leaves null or zero in them. The iteration does more: to list, add or remove its
 * values it opens a new factory owned by itself and works through that. Failures in that work are
 * raised under a member name by RaisedAs, while the argument and attachment checks return their
 * codes directly.
 */
#include "client/entities/business_components/bp_params/bp_param_items.h"

#include "client/entities/business_components/flows/flow_factory.h"

namespace {

// The automation object's out slot cleared, then the entity's answer.
template <class Item, class Body>
HRESULT Forward(Item& item, const char* member, IDispatch** out, Body body) {
  // Logged ahead of the checks, so refused calls leave a trace too.
  const CLogRecord trace = WrapperTrace(member, &item);
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!item.InnerEntity()) return Item::kNotAttached;
  // The body captures the caller's slot itself; out is used here just to check and clear it.
  return body(*item.InnerEntity());
}

}  // namespace

// ---- CBPIteration ---------------------------------------------------------------

HRESULT CBPIteration::ValueFactory(bool itemsAutoPost, IBaseFactory** factory) {
  // Callers check InnerEntity() before coming here, as it is used without a test.
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  InnerEntity()->get_Virtual(&isVirtual);
  CComPtr<IDispatch> made;
  constexpr LONG kIterationType = 26;
  // The iteration is passed as the owner of the values, by its type number, 26, and its key text.
  const HRESULT hr = flows::OpenFlowFactory(u"CBPIterationParamFactory", kIterationType, InnerEntity()->GetKeyText(),
                                            isVirtual != VARIANT_FALSE, ServerLink(), itemsAutoPost, &made);
  if (FAILED(hr)) return hr;
  return made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(factory));
}

// The automation object goes along as the wrapper, which the entity uses to find its parent when
// it is not of a baseline or version.
HRESULT CBPIteration::get_BPComponent(IDispatch** pVal) {
  return Forward(*this, "get_BPComponent", pVal,
                 [&](CQvBaseBPIteration& entity) { return entity.FlowRow(AutomationObject(), pVal); });
}

HRESULT CBPIteration::get_IterationParams(IList** pVal) {
  const CLogRecord trace = WrapperTrace("get_Params", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  CComPtr<IBaseFactory> values;
  // True asks for items that post by themselves. Failures from here on are raised as get_Params,
  // the name the trace uses too.
  HRESULT hr = ValueFactory(true, &values);
  if (SUCCEEDED(hr)) hr = values->NewList(CBstr(), pVal);
  return RaisedAs(u"get_Params", hr);
}

// Takes the flow parameter's id and gives it to the value factory's AddItem, which creates the row
// on the server at once. The caller gets the new value as IBPIterationParam.
HRESULT CBPIteration::AddParam(IDispatch* pVal, IDispatch** ppVal) {
  const CLogRecord trace = WrapperTrace("AddParam", this);
  if (!ppVal) return E_POINTER;
  *ppVal = nullptr;
  if (!pVal) return E_POINTER;
  if (!InnerEntity()) return kNotAttached;
  VARIANT id;
  VariantInit(&id);
  CComPtr<IBaseFactory> values;
  CComPtr<IDispatch> made;
  HRESULT hr = flows::IdOfObject(pVal, id);
  if (SUCCEEDED(hr)) hr = ValueFactory(true, &values);
  // Each step runs only if the one before succeeded, so made is set when it is queried, and the id
  // is cleared on one shared path.
  if (SUCCEEDED(hr)) hr = values->AddItem(id, &made);
  VariantClear(&id);
  if (SUCCEEDED(hr)) hr = made->QueryInterface(IBPIterationParam::kIid, reinterpret_cast<void**>(ppVal));
  return RaisedAs(u"AddParam", hr);
}

HRESULT CBPIteration::DeleteParam(IDispatch* pVal) {
  const CLogRecord trace = WrapperTrace("DeleteParam", this);
  if (!pVal) return E_POINTER;
  if (!InnerEntity()) return kNotAttached;
  CComPtr<IBPIterationParam> value;
  // Asking for IBPIterationParam first keeps another kind of object, such as a flow parameter,
  // from having its id taken for a value's id.
  HRESULT hr = pVal->QueryInterface(IBPIterationParam::kIid, reinterpret_cast<void**>(&value));
  VARIANT id;
  VariantInit(&id);
  CComPtr<IBaseFactory> values;
  // Each step assigns hr inside the condition, so the code of the one that failed is what RaisedAs
  // gets.
  if (SUCCEEDED(hr) && SUCCEEDED(hr = value->get_ID(&id)) && SUCCEEDED(hr = ValueFactory(true, &values))) {
    hr = values->RemoveItem(id);
  }
  VariantClear(&id);
  return RaisedAs(u"DeleteParam", hr);
}

HRESULT CBPIteration::DeleteIterationParams() {
  const CLogRecord trace = WrapperTrace("DeleteIterationParams", this);
  if (!InnerEntity()) return kNotAttached;
  return RaisedAs(u"DeleteIterationParams", RemoveAllValues());
}

// Gives the entity's class name, not this class's, as the source. Callers pass their result on
// without testing it, so successes come through here as well.
HRESULT CBPIteration::RaisedAs(std::u16string_view member, HRESULT hr) {
  return flows::RaiseForMember(hr, u"CQvBaseBPIteration", InnerEntity(), member);
}

// Removes the values one at a time and stops at the first failure; those already removed stay
// removed.
HRESULT CBPIteration::RemoveAllValues() {
  CComPtr<IBaseFactory> values;
  CComPtr<IList> list;
  HRESULT hr = ValueFactory(true, &values);
  if (FAILED(hr) || FAILED(hr = values->NewList(CBstr(), &list))) return hr;
  // Read once before the loop. Items are numbered from 1, so three values are taken at 1, 2 and 3,
  // and an iteration without values gives S_OK.
  LONG count = 0;
  if (FAILED(hr = list->get_Count(&count))) return hr;
  // The list keeps its items: removing one does not shift the others.
  for (LONG at = 1; at <= count; ++at) {
    VARIANT item;
    VariantInit(&item);
    VARIANT id;
    VariantInit(&id);
    hr = list->get_Item(at, &item);
    // An entry that is not an object, or is a null one, has no id to remove by and ends the loop
    // with E_UNEXPECTED.
    if (SUCCEEDED(hr)) hr = item.vt == VT_DISPATCH && item.pdispVal ? flows::IdOfObject(item.pdispVal, id) : E_UNEXPECTED;
    if (SUCCEEDED(hr)) hr = values->RemoveItem(id);
    // Both are cleared before hr is tested, so leaving early does not keep a reference to the
    // item.
    VariantClear(&id);
    VariantClear(&item);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CBPIteration::put_Order(LONG newVal) {
  const CLogRecord trace = WrapperTrace("put_Order", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->PutFieldLong(CBstr(u"BPI_ORDER"), newVal);
}

HRESULT CBPIteration::get_BPIterationParamFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_BPIterationParamFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  CComPtr<IBaseFactory> values;
  // False, unlike the other calls: items from the factory handed out are not asked to post by
  // themselves. A failure is returned as it is, without RaisedAs.
  const HRESULT hr = ValueFactory(false, &values);
  return FAILED(hr) ? hr : values->QueryInterface(IDispatch::kIid, reinterpret_cast<void**>(pVal));
}

// ---- CBPIterationParam ------------------------------------------------------------

HRESULT CBPIterationParam::get_BPParameter(IDispatch** pVal) {
  return Forward(*this, "get_BPParameter", pVal,
                 [&](CQvBaseBPIterationParam& entity) { return entity.Parameter(pVal); });
}

// ---- CBPParameter -----------------------------------------------------------------

HRESULT CBPParameter::get_Reference(IDispatch** pVal) {
  return Forward(*this, "get_Reference", pVal,
                 [&](CQvBaseBPParameter& entity) { return entity.Reference(pVal); });
}

// A null newVal is accepted and makes the parameter a constant.
HRESULT CBPParameter::put_Reference(IDispatch* newVal) {
  const CLogRecord trace = WrapperTrace("put_Reference", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->SetReference(newVal, AutomationObject());
}

HRESULT CBPParameter::get_Type(LONG* pnType) {
  const CLogRecord trace = WrapperTrace("get_Type", this);
  if (!pnType) return E_POINTER;
  *pnType = 0;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->Type(*pnType);
}

HRESULT CBPParameter::get_ComponentParam(IDispatch** pVal) {
  return Forward(*this, "get_ComponentParam", pVal,
                 [&](CQvBaseBPParameter& entity) { return entity.ComponentParam(pVal); });
}

// Gives 1 for an output and 0 for an input, from the row's own BPP_IS_OUT.
HRESULT CBPParameter::get_ComponentParamIsOut(LONG* pVal) {
  const CLogRecord trace = WrapperTrace("get_ComponentParamIsOut", this);
  if (!pVal) return E_POINTER;
  *pVal = 0;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->IsOutput(*pVal);
}

HRESULT CBPParameter::get_BPComponent(IDispatch** pVal) {
  return Forward(*this, "get_BPComponent", pVal,
                 [&](CQvBaseBPParameter& entity) { return entity.FlowRow(AutomationObject(), pVal); });
}
