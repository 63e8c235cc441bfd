/*
 * Carries out the wrapper's members that need more than one inline call. A property member checks
 * and clears its out pointer if it has one, answers kNotAttached while no inner entity is there,
 * and only then calls the entity, so a failed read leaves the caller an empty value. Which column
 * is meant is settled here; the rules on what may be stored are the entity's.
 */
#include "client/entities/business_components/component_parameters/component_param.h"

HRESULT CComponentParam::FinalConstruct() {
  return CoCreateFreeThreadedMarshaler(GetControllingUnknown(), &marshaler_);
}

// The member name serves the trace only. The string is allocated once the entity's read has
// succeeded, and the caller must free it.
HRESULT CComponentParam::GetPresented(const char* member, const char16_t* column, BSTR* value) {
  const CLogRecord trace = WrapperTrace(member, this);
  if (!value) return E_POINTER;
  *value = nullptr;
  if (!InnerEntity()) return kNotAttached;
  CBstr text;
  const HRESULT hr = InnerEntity()->GetPresentedText(CBstr(column), text);
  if (SUCCEEDED(hr)) *value = text.AllocSysString();
  return hr;
}

HRESULT CComponentParam::put_Order(LONG newVal) {
  const CLogRecord trace = WrapperTrace("put_Order", this);
  if (!InnerEntity()) return kNotAttached;
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_I4;
  value.lVal = newVal;
  // The entity refuses this column for a parameter it holds as a flow's output, so the put can
  // fail with error 7006.
  return InnerEntity()->put_Field(CBstr(u"FP_ORDER"), value, AutomationObject());
}

HRESULT CComponentParam::get_Component(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_Component", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetComponent(pVal);
}

HRESULT CComponentParam::get_IsOut(LONG* pVal) {
  const CLogRecord trace = WrapperTrace("get_IsOut", this);
  if (!pVal) return E_POINTER;
  *pVal = 0;
  if (!InnerEntity()) return kNotAttached;
  CBstr text;
  // Y in either case gives 1; N, an empty text or anything else gives 0.
  const HRESULT hr = InnerEntity()->GetPresentedText(CBstr(u"FP_IS_OUT"), text);
  if (FAILED(hr)) return hr;
  *pVal = text.EqualsNoCase(CBstr(u"Y")) ? 1 : 0;
  return S_OK;
}

HRESULT CComponentParam::put_IsOut(LONG newVal) {
  const CLogRecord trace = WrapperTrace("put_IsOut", this);
  if (!InnerEntity()) return kNotAttached;
  // Exactly 1 stores Y; 0, 2 and -1 all store N.
  const HRESULT hr = InnerEntity()->PutFieldString(CBstr(u"FP_IS_OUT"), CBstr(newVal == 1 ? u"Y" : u"N"));
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CComponentParam::get_FlowOutputParamSrc(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_FlowOutputParamSrc", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  // S_FALSE with a null source is the answer for a parameter that is no flow output, so testing
  // for success alone is not enough.
  return InnerEntity()->GetFlowOutputParamSrc(pVal);
}

HRESULT CComponentParam::get_IsUsed(VARIANT_BOOL* pVal) {
  const CLogRecord trace = WrapperTrace("get_IsUsed", this);
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  if (!InnerEntity()) return kNotAttached;
  LONG count = 0;
  // A new parameter starts with the count 0 and so reads as unused.
  const HRESULT hr = InnerEntity()->GetFieldLong(CBstr(u"FP_REF_COUNT"), &count);
  if (SUCCEEDED(hr) && count != 0) *pVal = VARIANT_TRUE;
  return hr;
}

HRESULT CComponentParam::PromoteToTestLevel(BSTR* pVal) {
  const CLogRecord trace = WrapperTrace("PromoteToTestLevel", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  CBstr answer;
  const HRESULT hr = InnerEntity()->PromoteToTestLevel(answer);
  if (SUCCEEDED(hr)) *pVal = answer.AllocSysString();
  return hr;
}
