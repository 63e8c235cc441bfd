/*
 * Answers the automation calls on a release by checking the out pointer, then the attached entity,
 * and passing the work on to that entity. Out values are set to a neutral value before the entity
 * is looked at, so a detached object returns kNotAttached with a defined result. Kept cycles live
 * in the entity, not here; Refresh and ClearChildNodes both drop them there.
 */
#include "client/entities/releases/releases/release.h"

namespace {

constexpr LONG kReleaseNodeType = 2;

}  // namespace

HRESULT CRelease::get_CycleFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_CycleFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetCycleFactory(pVal);
}

// Shared by the milestone and scope item getters, which differ in trace name and factory class.
// Unlike the cycle factory, the result is not kept in the entity, so every call goes through
// CreateOwnedFactory again.
HRESULT CRelease::NewOwnedFactory(const char* member, const char16_t* factoryClass, IDispatch** factory) {
  const CLogRecord trace = WrapperTrace(member, this);
  if (!factory) return E_POINTER;
  *factory = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->CreateOwnedFactory(factoryClass, factory);
}

HRESULT CRelease::get_MilestoneFactory(IDispatch** pVal) {
  return NewOwnedFactory("get_MilestoneFactory", u"CMilestoneFactory", pVal);
}

HRESULT CRelease::get_ScopeItemFactory(IDispatch** pVal) {
  return NewOwnedFactory("get_ScopeItemFactory", u"CScopeItemFactory", pVal);
}

HRESULT CRelease::get_HasScopeItems(VARIANT_BOOL* pVal) {
  const CLogRecord trace = WrapperTrace("get_HasScopeItems", this);
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  if (!InnerEntity()) return kNotAttached;
  // Reads a count column of the release itself, so no scope items are listed to answer this.
  return InnerEntity()->HasCount(u"REL_SCOPE_ITEMS_COUNT", pVal);
}

HRESULT CRelease::get_HasMilestones(VARIANT_BOOL* pVal) {
  const CLogRecord trace = WrapperTrace("get_HasMilestones", this);
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->HasCount(u"REL_MILESTONES_COUNT", pVal);
}

HRESULT CRelease::RescheduleTimePeriod(DATE newStartDate, DATE newEndDate) {
  const CLogRecord trace = WrapperTrace("RescheduleTimePeriod", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->RescheduleTimePeriod(newStartDate, newEndDate);
}

HRESULT CRelease::Refresh() {
  // Dropped before the base refresh and whatever its result, so the next request for children
  // lists the cycles anew.
  if (InnerEntity()) InnerEntity()->ClearChildNodes();
  return Base::Refresh();
}

HRESULT CRelease::get_Type(LONG* pVal) {
  // The answer is a constant, so it is given even when no entity is attached.
  if (!pVal) return E_POINTER;
  *pVal = kReleaseNodeType;
  return S_OK;
}

HRESULT CRelease::AddNode(BSTR, IDispatch** pNode) {
  // The out pointer is nulled although the call is refused, so a caller that ignores the result
  // does not use a stray pointer.
  if (pNode) *pNode = nullptr;
  return E_NOTIMPL;
}

HRESULT CRelease::FindChildNode(BSTR, IDispatch** pNode) {
  if (pNode) *pNode = nullptr;
  return E_NOTIMPL;
}

HRESULT CRelease::get_Attribute(LONG* pVal) {
  if (pVal) *pVal = 0;
  return E_NOTIMPL;
}

HRESULT CRelease::ClearChildNodes() {
  const CLogRecord trace = WrapperTrace("ClearChildNodes", this);
  // Without an entity there are no kept cycles, so this still counts as success.
  if (InnerEntity()) InnerEntity()->ClearChildNodes();
  return S_OK;
}
