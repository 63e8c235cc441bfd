/*
 * Converts the analysis result between its record text and a flat array of fifteen numbers: six
 * named values, then a three by three table by risk and functional complexity. In the text the
 * table is a record nested in the main one, with a further record for each risk level. Parse
 * clears the array before filling it, and AllSet looks for slots still holding kResultNotSet.
 */
#include "client/entities/requirements/rbt_fields/analysis_result.h"

#include "client/core/errors/global_errors.h"
#include "client/core/records/frec.h"
#include "client/entities/requirements/rbt_records/must_record.h"

namespace qv::requirements {
namespace {

// Indexed by the Value enum, so the two orders must change together; kWriteOrder holds positions
// in this list.
constexpr const char16_t* kKeys[] = {
    u"RBT_ANALYSIS_RESULT_CUSTOMIZED_TESTING_EFFORTS_IN_HOURS", u"RBT_ANALYSIS_RESULT_ANALYZED_TESTING_EFFORTS_IN_HOURS",
    u"RBT_ANALYSIS_AGG_RND_EFFORTS_IN_HOURS", u"RBT_ANALYSIS_COUNT_IGNORED_REQS", u"RBT_ANALYSIS_COUNT_CUSTOM_REQS",
    u"RBT_ANALYSIS_COUNT_UNANALIZABLE_REQS"};
// The order the record is written in.
constexpr int kWriteOrder[] = {1, 0, 2, 3, 4, 5};
constexpr char16_t kDistribution[] = u"RBT_ANALYSIS_NONCUSTOMIZED_TL_OR_TE_DISTRIBUTION";
// Level 1 is the high one and level 3 the low one, as the index is the level less one.
constexpr const char16_t* kRiskKeys[] = {u"RBT_RISK_HIGH", u"RBT_RISK_MEDIUM", u"RBT_RISK_LOW"};
constexpr const char16_t* kFcKeys[] = {u"RBT_FC_HIGH", u"RBT_FC_MEDIUM", u"RBT_FC_LOW"};
constexpr LONG kCorrupted = 5020;
constexpr UINT kCorruptedMessage = 350;
constexpr UINT kNoSuchLevel = 475;

}  // namespace

CRBTAnalysisResultData::CRBTAnalysisResultData(IFrecFieldOwner& owner)
    : CFrecField(u"RQ_RBT_ANALYSIS_RESULT_DATA", owner) {
  Clear();
}

void CRBTAnalysisResultData::Clear() { values_.fill(kResultNotSet); }

HRESULT CRBTAnalysisResultData::LoadDefaults() {
  Clear();
  return S_OK;
}

bool CRBTAnalysisResultData::AllSet() const {
  for (const LONG value : values_) {
    if (value == kResultNotSet) return false;
  }
  return true;
}

HRESULT CRBTAnalysisResultData::NonCustomizedCount(LONG risk, LONG fc, LONG& count) const {
  count = kResultNotSet;
  if (risk < 1 || risk > 3 || fc < 1 || fc > 3) return qv::rbt::InvalidParam(kNoSuchLevel);
  // The table follows the six named values, row by risk: risk 2 with complexity 3 is slot 6 + 3 +
  // 2 = 11, and 3 with 3 is the last, slot 14.
  count = values_[kValueCount + (risk - 1) * 3 + (fc - 1)];
  return S_OK;
}

HRESULT CRBTAnalysisResultData::Parse(const CBstr& text) {
  Clear();
  CFrec record;
  if (!qv::rbt::ReadFirstRecord(text, record)) {
    return Global::MakeQvError(kCorrupted, kCorruptedMessage, IID_NULL, IID_NULL);
  }
  // A value left out reads as 0.
  for (int at = 0; at < kValueCount; ++at) values_[at] = record.GetLong(kKeys[at]);
  CFrec distribution;
  // A failure from here on returns with at least one row of the table not set, so AllSet is false
  // even though the six named values were read.
  HRESULT hr = qv::rbt::TakeMustRecord(record, kDistribution, distribution);
  if (FAILED(hr)) return hr;
  for (int risk = 0; risk < 3; ++risk) {
    CFrec byFc;
    if (FAILED(hr = qv::rbt::TakeMustRecord(distribution, kRiskKeys[risk], byFc))) return hr;
    for (int fc = 0; fc < 3; ++fc) values_[kValueCount + risk * 3 + fc] = byFc.GetLong(kFcKeys[fc]);
  }
  return S_OK;
}

HRESULT CRBTAnalysisResultData::ToText(CBstr& text) {
  CFrec record;
  for (const int at : kWriteOrder) record.AddLong(kKeys[at], values_[at]);
  CFrec distribution;
  for (int risk = 0; risk < 3; ++risk) {
    CFrec byFc;
    for (int fc = 0; fc < 3; ++fc) byFc.AddLong(kFcKeys[fc], values_[kValueCount + risk * 3 + fc]);
    distribution.Add(kRiskKeys[risk], byFc.WriteText());
  }
  record.Add(kDistribution, distribution.WriteText());
  text = record.WriteText();
  return S_OK;
}

}  // namespace qv::requirements
