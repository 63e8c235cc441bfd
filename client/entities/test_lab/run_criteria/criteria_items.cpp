/*
 * Answers the coverage objects' getters by handing each to the attached entity; the output is
 * nulled before the attachment check, so kNotAttached comes with a null result.
 */
#include "client/entities/test_lab/run_criteria/criteria_items.h"

HRESULT ConfigurationCoverage::get_Configuration(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_Configuration", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetConfiguration(pVal);
}

HRESULT ConfigurationCoverage::get_CriterionCoverage(IDispatch* cycles, IList** pVal) {
  const CLogRecord trace = WrapperTrace("get_CriterionCoverage", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  // The entity does not know its automation object, so it is passed along: GetParentObject starts
  // from it to find the coverage row's parent.
  return InnerEntity()->GetCriterionCoverage(cycles, pVal, AutomationObject());
}

HRESULT CriterionCoverage::get_Criterion(IDispatch** pVal) {
  const CLogRecord trace = WrapperTrace("get_Criterion", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InnerEntity()) return kNotAttached;
  return InnerEntity()->GetCriterion(pVal);
}
