/*
 * Carries out the milestone members that need more than a plain column access, and the unsupported
 * members of milestone scope items. The CMilestone calls are traced and passed to the inner
 * entity, with kNotAttached when there is none.
 */
#include "client/entities/releases/milestones/milestone_items.h"

HRESULT CMilestone::put_DueDate(DATE newVal) {
  const CLogRecord trace = WrapperTrace("put_DueDate", this);
  if (!InnerEntity()) return kNotAttached;
  // Goes through the entity's setter so that the date is checked against the release.
  return InnerEntity()->SetDueDate(newVal);
}

HRESULT CMilestone::put_StartDate(DATE newVal) {
  const CLogRecord trace = WrapperTrace("put_StartDate", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->SetStartDate(newVal);
}

// The caller passes its own name as member, so the trace shows the property that was asked for and
// not this shared helper.
HRESULT CMilestone::HasCount(const char* member, const char16_t* column, VARIANT_BOOL* has) {
  const CLogRecord trace = WrapperTrace(member, this);
  if (!has) return E_POINTER;
  *has = VARIANT_FALSE;
  if (!InnerEntity()) return kNotAttached;
  LONG count = 0;
  // A count of 3 gives true, while 0 gives false, as does the -1 that an empty field leaves.
  const HRESULT hr = InnerEntity()->GetFieldLong(CBstr(column), &count);
  *has = SUCCEEDED(hr) && count > 0 ? VARIANT_TRUE : VARIANT_FALSE;
  return hr;
}

HRESULT CMilestone::get_HasMilestoneScopeItems(VARIANT_BOOL* pVal) {
  return HasCount("get_HasMilestoneScopeItems", u"MS_MILESTONE_SCOPEITEM_COUNT", pVal);
}

HRESULT CMilestone::get_HasKPIs(VARIANT_BOOL* pVal) { return HasCount("get_HasKPIs", u"MS_KPIS_COUNT", pVal); }

HRESULT CMilestone::RescheduleTimePeriod(DATE newStartDate, DATE newEndDate) {
  const CLogRecord trace = WrapperTrace("RescheduleTimePeriod", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->RescheduleTimePeriod(newStartDate, newEndDate);
}

// A link of a milestone to a scope item keeps neither history nor
// attachments: nothing is asked of the entity.
HRESULT CMilestoneScopeItem::get_History(IDispatch** pVal) {
  // The out value is cleared although the call fails, so a caller that ignores the result does not
  // use an uninitialized pointer.
  if (pVal) *pVal = nullptr;
  return E_NOTIMPL;
}

HRESULT CMilestoneScopeItem::get_Attachments(IDispatch** pVal) {
  if (pVal) *pVal = nullptr;
  return E_NOTIMPL;
}

HRESULT CMilestoneScopeItem::get_HasAttachment(VARIANT_BOOL* pVal) {
  if (pVal) *pVal = VARIANT_FALSE;
  return E_NOTIMPL;
}
