/*
 * Forwards an order change, the parent lookup and validation to the attached step entity. Without
 * an entity each answers kNotAttached; get_Parent clears its result before that check, so the
 * caller finds null there.
 */
#include "client/entities/business_components/component_steps/component_step.h"

HRESULT CComponentStep::put_Order(LONG newVal) {
  const CLogRecord trace = WrapperTrace("put_Order", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->PutFieldLong(CBstr(u"CS_STEP_ORDER"), newVal);
}

HRESULT CComponentStep::get_Parent(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_Parent", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetParent(pVal);
}

HRESULT CComponentStep::Validate() {
  const CLogRecord trace = WrapperTrace("Validate", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->Validate();
}
