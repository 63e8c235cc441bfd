/*
 * Answers a step parameter's automation properties through its inner entity, after checking the
 * out pointer and that an entity is attached.
 */
#include "client/entities/business_components/bp_step_params/bp_step_param.h"

HRESULT CBPStepParam::get_Type(LONG* pVal) {
  const CLogRecord trace = WrapperTrace("get_Type", this);
  if (!pVal) return E_POINTER;
  *pVal = 0;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetType(pVal);
}

HRESULT CBPStepParam::put_Type(LONG newVal) {
  const CLogRecord trace = WrapperTrace("put_Type", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->PutType(newVal);
}

// Writes the reference id alone; the type is set separately through put_Type.
HRESULT CBPStepParam::put_ReferencedParamID(LONG newVal) {
  const CLogRecord trace = WrapperTrace("put_ReferencedParamID", this);
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->PutFieldLong(CBstr(u"BPSP_REF_ID"), newVal);
}

HRESULT CBPStepParam::get_StepID(LONG* pVal) {
  const CLogRecord trace = WrapperTrace("get_StepID", this);
  if (!pVal) return E_POINTER;
  *pVal = 0;
  if (!InnerEntity()) return kNotAttached;
  const LONG known = InnerEntity()->KnownStepId();
  // An id of 0 or more is already known and saves reading the field. A negative one means not
  // known, and BPSP_STEP_ID is read instead.
  if (known >= 0) {
    *pVal = known;
    return S_OK;
  }
  return InnerEntity()->GetFieldLong(CBstr(u"BPSP_STEP_ID"), pVal);
}
