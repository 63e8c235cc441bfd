/*
 * Reads, writes and gives defaults to the set-up record, which holds a filter, the hours and a
 * nested policy record. The policy comes from the project's customization through
 * ReadProjectPolicy when defaults are loaded, and from the stored text in Parse; ToText joins the
 * three parts again.
 */
#include "client/entities/requirements/rbt_fields/analysis_setup.h"

#include "client/core/records/frec.h"
#include "client/entities/requirements/rbt_fields/analysis_result.h"
#include "client/entities/requirements/rbt_records/must_record.h"

namespace qv::requirements {
namespace {

constexpr char16_t kFilter[] = u"RBT_ANALYSIS_SETUP_FILTER";
constexpr char16_t kHours[] = u"RBT_ANALYSIS_SETUP_AVAILABLE_TIME_IN_HOURS";
constexpr char16_t kPolicy[] = u"RBT_ANALYSIS_SETUP_POLICY";

}  // namespace

// Copies nine matrix cells, four percentages and three efforts one at a time. The first failing
// read or write ends the copy and leaves the policy partly filled, so the result must be checked
// before the policy is used.
HRESULT ReadProjectPolicy(ICustomizationRBT2& rbt, CRBTAnalysisData& policy) {
  policy.Clear();
  for (LONG risk = 1; risk <= 3; ++risk) {
    for (LONG fc = 1; fc <= 3; ++fc) {
      LONG level = 0;
      HRESULT hr = rbt.get_TestingPolicyMatrix(risk, fc, &level);
      if (FAILED(hr) || FAILED(hr = policy.PutMatrixCell(risk, fc, level))) return hr;
    }
  }
  for (LONG testing = 1; testing <= 4; ++testing) {
    LONG percent = 0;
    HRESULT hr = rbt.get_TestingLevelPercentage(testing, &percent);
    if (FAILED(hr) || FAILED(hr = policy.PutPercentage(testing, percent))) return hr;
  }
  for (LONG fc = 1; fc <= 3; ++fc) {
    LONG hours = 0;
    HRESULT hr = rbt.get_TestingEffortForFCLevel(fc, &hours);
    if (FAILED(hr) || FAILED(hr = policy.PutEffort(fc, hours))) return hr;
  }
  return S_OK;
}

CRBTAnalysisSetupData::CRBTAnalysisSetupData(IFrecFieldOwner& owner)
    : CFrecField(u"RQ_RBT_ANALYSIS_SETUP_DATA", owner) {
  Clear();
}

void CRBTAnalysisSetupData::Clear() {
  filter_ = CBstr();
  // Not set differs from 0 hours, which is what LoadDefaults gives.
  hours_ = kResultNotSet;
  policy_.Clear();
}

HRESULT CRBTAnalysisSetupData::LoadDefaults() {
  CComPtr<ICustomizationRBT2> rbt;
  HRESULT hr = Owner().CustomizationRbt(rbt);
  if (FAILED(hr)) return hr;
  if (FAILED(hr = ReadProjectPolicy(*rbt, policy_))) return hr;
  filter_ = CBstr();
  hours_ = 0;
  return S_OK;
}

HRESULT CRBTAnalysisSetupData::Parse(const CBstr& text) {
  CFrec record;
  if (!qv::rbt::ReadFirstRecord(text, record)) return E_FAIL;
  filter_ = record.Get(kFilter);
  hours_ = record.GetLong(kHours);
  CFrec policy;
  const HRESULT hr = qv::rbt::TakeMustRecord(record, kPolicy, policy);
  if (FAILED(hr)) return hr;
  // The nested record is turned back into text because the policy does its own reading from text.
  return policy_.ReadTestingPolicyMatrix(policy.WriteText());
}

HRESULT CRBTAnalysisSetupData::ToText(CBstr& text) {
  CBstr policy;
  // The policy is written first, so its failure returns with the caller's text untouched.
  const HRESULT hr = policy_.WriteTestingPolicyMatrix(policy);
  if (FAILED(hr)) return hr;
  CFrec record;
  record.Add(kFilter, filter_);
  record.AddLong(kHours, hours_);
  record.Add(kPolicy, policy);
  text = record.WriteText();
  return S_OK;
}

}  // namespace qv::requirements
