/*
 * Holds the wrapper members that are not written inline in the header: they forward to the entity
 * or refuse the call without it.
 */
#include "client/entities/releases/kpis/kpi_items.h"

HRESULT CKPIMilestoneScopeItem::CopyThresholdValues() {
  const CLogRecord trace = WrapperTrace("CopyThresholdValues", this);
  // An unattached wrapper has no entity to call.
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->CopyThresholdValues();
}

HRESULT CKPIMilestoneScopeItem::RestoreDefaultThresholdValues() {
  const CLogRecord trace = WrapperTrace("RestoreDefaultThresholdValues", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->RestoreDefaultThresholdValues();
}

// The KPI of a milestone scope item keeps neither history nor
// attachments: nothing is asked of the entity.
HRESULT CKPIMilestoneScopeItem::get_History(IDispatch** pVal) {
  // The output is emptied before the error, so a caller that ignores the result finds null and no
  // stale pointer.
  if (pVal) *pVal = nullptr;
  return E_NOTIMPL;
}

HRESULT CKPIMilestoneScopeItem::get_Attachments(IDispatch** pVal) {
  if (pVal) *pVal = nullptr;
  return E_NOTIMPL;
}

HRESULT CKPIMilestoneScopeItem::get_HasAttachment(VARIANT_BOOL* pVal) {
  if (pVal) *pVal = VARIANT_FALSE;
  return E_NOTIMPL;
}

HRESULT ThresholdValue::put_DueDate(DATE newVal) {
  const CLogRecord trace = WrapperTrace("put_DueDate", this);
  if (!InnerEntity()) return kNotAttached;
  // The date goes straight to the entity's field, after the same attachment test.
  return InnerEntity()->PutFieldDate(CBstr(u"TV_DATE"), newVal);
}
