#include "client/entities/libraries/baselines/baseline.h"

namespace {

constexpr LONG kBaselineNodeType = 9;

}  // namespace

HRESULT CBaseline::get_Parent(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_Parent", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetParentObject(pVal, AutomationObject(), ServerLink());
}

HRESULT CBaseline::get_CreationDate(DATE* pVal) {
  const CLogRecord trace = WrapperTrace("get_CreationDate", this);
  if (!pVal) return E_POINTER;
  *pVal = 0;
  if (!InnerEntity()) return kNotAttached;
  VARIANT value;
  VariantInit(&value);
  HRESULT hr = InnerEntity()->get_Field(CBstr(u"BL_CREATION_DATE"), &value, AutomationObject());
  if (SUCCEEDED(hr) && value.vt != VT_EMPTY && value.vt != VT_NULL &&
      !(value.vt == VT_BSTR && (!value.bstrVal || !*value.bstrVal))) {
    VARIANT date;
    VariantInit(&date);
    hr = VariantChangeType(&date, &value, 0, VT_DATE);
    if (SUCCEEDED(hr)) *pVal = date.date;
    VariantClear(&date);
  }
  VariantClear(&value);
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CBaseline::get_CaptureState(LONG* pVal) {
  const CLogRecord trace = WrapperTrace("get_CaptureState", this);
  if (!pVal) return E_POINTER;
  *pVal = BASELINE_CAPTURING_STATE_NONE;
  if (!InnerEntity()) return kNotAttached;
  CBstr text;
  const HRESULT hr = InnerEntity()->GetFieldString(CBstr(u"BL_CAPTURE_STATE"), text);
  if (FAILED(hr) || text.IsEmpty()) return hr;
  return InnerEntity()->GetFieldLong(CBstr(u"BL_CAPTURE_STATE"), pVal);
}

HRESULT CBaseline::Capture() {
  const CLogRecord trace = WrapperTrace("Capture", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->Capture();
}

HRESULT CBaseline::CaptureAsync(LONG* pTaskId) {
  const CLogRecord trace = WrapperTrace("CaptureAsync", this);
  if (!pTaskId) return E_POINTER;
  *pTaskId = 0;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->CaptureAsync(pTaskId);
}

HRESULT CBaseline::get_BaselineRootFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_BaselineRootFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetBaselineRootFactory(pVal);
}

HRESULT CBaseline::get_Type(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = kBaselineNodeType;
  return S_OK;
}

HRESULT CBaseline::AddNode(BSTR, IDispatch** pNode) {
  if (pNode) *pNode = nullptr;
  return E_NOTIMPL;
}

HRESULT CBaseline::FindChildNode(BSTR, IDispatch** pNode) {
  if (pNode) *pNode = nullptr;
  return E_NOTIMPL;
}

HRESULT CBaseline::get_Attribute(LONG* pVal) {
  if (pVal) *pVal = 0;
  return E_NOTIMPL;
}
