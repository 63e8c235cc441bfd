/*
 * Puts a baseline's automation calls through to its inner entity. The entity-backed calls with a
 * result check the out pointer, set it to an empty value and only then test for an entity, so a
 * caller finds a defined value after a failure. The tree-node calls at the end need no entity: the
 * type is a constant and the others are not implemented.
 */
#include "client/entities/libraries/baselines/baseline.h"

#include "client/framework/automation_wrappers/shown_date.h"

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
  return ReadShownDate(*InnerEntity(), CBstr(u"BL_CREATION_DATE"), AutomationObject(), pVal);
}

HRESULT CBaseline::get_CaptureState(LONG* pVal) {
  const CLogRecord trace = WrapperTrace("get_CaptureState", this);
  if (!pVal) return E_POINTER;
  *pVal = BASELINE_CAPTURING_STATE_NONE;
  if (!InnerEntity()) return kNotAttached;
  CBstr text;
  const HRESULT hr = InnerEntity()->GetFieldString(CBstr(u"BL_CAPTURE_STATE"), text);
  // An empty field keeps the NONE set above and returns the read's own success code; the number is
  // asked for only when there is text to convert. A failed read leaves NONE as well.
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
  // A null out pointer is tolerated because the call fails either way; a given one is cleared so
  // that the caller holds no stale node.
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
