/*
 * Forwards a facet's automation calls to its inner entity, after clearing the caller's result and
 * failing with kNotAttached when there is no entity.
 */
#include "client/entities/business_components/facets/facet.h"

HRESULT CFacet::get_StepsFactory(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_StepsFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  // Reading the property counts as not coming through the component, hence false.
  return InnerEntity()->GetStepsFactory(false, pVal);
}

HRESULT CFacet::GetStepsFactory(VARIANT_BOOL bIsCreatedDirectlyFromComponent, IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("GetStepsFactory", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  // Any value but VARIANT_FALSE counts as true, including a plain 1.
  return InnerEntity()->GetStepsFactory(bIsCreatedDirectlyFromComponent != VARIANT_FALSE, pVal);
}

HRESULT CFacet::get_Parent(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_Parent", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetParent(pVal);
}
