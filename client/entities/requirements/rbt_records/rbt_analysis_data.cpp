/*
 * Keeps a testing policy in one array of sixteen numbers, converts it to and from nested record
 * text, and works out effort from it. CellOf, PercentOf and HoursOf turn levels counted from 1
 * into slots without checking them, so the accessors test the range first and the loops stay
 * within it. EffortFromPolicy chains the three getters: the matrix gives a testing level, and that
 * level picks the percentage applied to the hours.
 */
#include "client/entities/requirements/rbt_records/rbt_analysis_data.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "client/core/errors/global_errors.h"
#include "client/core/records/frec.h"
#include "client/entities/requirements/rbt_records/must_record.h"
#include "client/entities/requirements/rbt_records/rbt_levels.h"
#include "platform/errors/com_error.h"

using qv::rbt::InRange;
using qv::rbt::InvalidParam;
using qv::rbt::kBadBiLevel;
using qv::rbt::kBadFpLevel;
using qv::rbt::kBadTestingLevel;
using qv::rbt::TakeMustRecord;

namespace {

constexpr std::u16string_view kMatrix = u"RBT_TESTING_POLICY_MATRIX";
constexpr std::u16string_view kHours = u"RBT_FC_EFFORT_HOURS";
constexpr std::u16string_view kPercents = u"RBT_TESTING_LEVEL_PERCENTS";
// Position matters in these key tables: an entry's index plus one is its level number.
constexpr std::u16string_view kRiskRows[] = {u"RBT_RISK_HIGH", u"RBT_RISK_MEDIUM", u"RBT_RISK_LOW"};
constexpr std::u16string_view kFcColumns[] = {u"RBT_FC_HIGH", u"RBT_FC_MEDIUM", u"RBT_FC_LOW"};
// The percentage keys in written order: full, partial, sanity, none, which
// are testing levels 1 to 4.
constexpr std::u16string_view kLevelKeys[] = {u"RBT_TL_FULL", u"RBT_TL_PARTIAL", u"RBT_TL_SANITY", u"RBT_TL_NONE"};

// Row 2, column 3 gives 1 * 3 + 2 = slot 5; levels 1 to 3 cover slots 0 to 8.
constexpr std::size_t CellOf(LONG row, LONG column) { return static_cast<std::size_t>((row - 1) * 3 + (column - 1)); }
// Testing level 1 (full) is slot 12, level 4 (none) slot 9.
constexpr std::size_t PercentOf(LONG level) { return static_cast<std::size_t>(13 - level); }
// FC level 1 is slot 13 and level 3 is slot 15, the last.
constexpr std::size_t HoursOf(LONG fc) { return static_cast<std::size_t>(12 + fc); }

}  // namespace

void CRBTAnalysisData::Clear() { values_.fill(qv::rbt::kNotSet); }

HRESULT CRBTAnalysisData::GetMatrixCell(LONG risk, LONG fc, LONG& level) const {
  if (!InRange(risk, 3) || !InRange(fc, 3)) return InvalidParam(kBadBiLevel);
  level = values_[CellOf(risk, fc)];
  return S_OK;
}

HRESULT CRBTAnalysisData::PutMatrixCell(LONG risk, LONG fc, LONG level) {
  if (!InRange(risk, 3) || !InRange(fc, 3)) return InvalidParam(kBadBiLevel);
  values_[CellOf(risk, fc)] = level;
  return S_OK;
}

HRESULT CRBTAnalysisData::GetPercentage(LONG testingLevel, LONG& percent) const {
  if (!InRange(testingLevel, 4)) return InvalidParam(kBadTestingLevel);
  percent = values_[PercentOf(testingLevel)];
  return S_OK;
}

HRESULT CRBTAnalysisData::PutPercentage(LONG testingLevel, LONG percent) {
  if (!InRange(testingLevel, 4)) return InvalidParam(kBadTestingLevel);
  values_[PercentOf(testingLevel)] = percent;
  return S_OK;
}

HRESULT CRBTAnalysisData::GetEffort(LONG fc, LONG& hours) const {
  if (!InRange(fc, 3)) return InvalidParam(kBadFpLevel);
  hours = values_[HoursOf(fc)];
  return S_OK;
}

HRESULT CRBTAnalysisData::PutEffort(LONG fc, LONG hours) {
  if (!InRange(fc, 3)) return InvalidParam(kBadFpLevel);
  values_[HoursOf(fc)] = hours;
  return S_OK;
}

HRESULT CRBTAnalysisData::EffortFromPolicy(LONG risk, LONG fc, LONG& effort) const {
  LONG level = 0;
  LONG percent = 0;
  LONG hours = 0;
  if (const HRESULT hr = GetMatrixCell(risk, fc, level); FAILED(hr)) return hr;
  // A matrix cell never set holds kNotSet, which is no level from 1 to 4, so it ends here with the
  // testing-level error.
  if (const HRESULT hr = GetPercentage(level, percent); FAILED(hr)) return hr;
  if (const HRESULT hr = GetEffort(fc, hours); FAILED(hr)) return hr;
  // In 64 bits: two values not set multiply past the 32-bit range.
  const std::int64_t product = static_cast<std::int64_t>(hours) * percent;
  // 25 hours at 50 percent make 1250 and then 12.5, which the rounding below turns into 13; 10
  // hours at 33 percent make 3.3 and give 3.
  const auto exact = static_cast<float>(static_cast<double>(product) * 0.01);
  // 3 hours at 10 percent are 0.3, which rounding would turn into 0. An exact 0 is not caught here
  // and stays 0.
  if (exact > 0.0f && exact < 1.0f) {
    effort = 1;
    return S_OK;
  }
  // Half up, toward zero, and held in the 32-bit range the result has.
  const double rounded = std::trunc(static_cast<double>(exact) + 0.5);
  constexpr double kLow = std::numeric_limits<LONG>::min();
  constexpr double kHigh = std::numeric_limits<LONG>::max();
  // The limits are tested before the cast, because converting a double outside the range of LONG
  // is undefined.
  effort = rounded <= kLow ? std::numeric_limits<LONG>::min()
           : rounded >= kHigh ? std::numeric_limits<LONG>::max()
                              : static_cast<LONG>(rounded);
  return S_OK;
}

HRESULT CRBTAnalysisData::ReadTestingPolicyMatrix(const CBstr& text) {
  try {
    CFrec policy;
    // The result is not tested here; the first key that cannot be taken from policy is reported
    // below.
    qv::rbt::ReadFirstRecord(text, policy);
    CFrec matrix;
    CFrec hours;
    CFrec percents;
    // All nested records, the three rows included, are taken before the first slot is written, so
    // a missing one leaves the current values as they were.
    if (const HRESULT hr = TakeMustRecord(policy, kMatrix, matrix); FAILED(hr)) return hr;
    if (const HRESULT hr = TakeMustRecord(policy, kHours, hours); FAILED(hr)) return hr;
    if (const HRESULT hr = TakeMustRecord(policy, kPercents, percents); FAILED(hr)) return hr;
    CFrec rows[3];
    for (int r = 0; r < 3; ++r) {
      if (const HRESULT hr = TakeMustRecord(matrix, kRiskRows[r], rows[r]); FAILED(hr)) return hr;
    }
    for (LONG fc = 1; fc <= 3; ++fc) values_[HoursOf(fc)] = hours.GetLong(kFcColumns[fc - 1]);
    for (LONG level = 1; level <= 4; ++level) values_[PercentOf(level)] = percents.GetLong(kLevelKeys[level - 1]);
    for (LONG r = 1; r <= 3; ++r) {
      for (LONG fc = 1; fc <= 3; ++fc) {
        // The view is used up within this expression, so it cannot outlast the value Get returns.
        const LONG level = qv::rbt::TestingLevelOf(rows[r - 1].Get(kFcColumns[fc - 1]).View());
        if (level == 0) return InvalidParam(kBadTestingLevel);
        values_[CellOf(r, fc)] = level;
      }
    }
    return S_OK;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, IID_NULL, IID_NULL);
  } catch (...) {
    // Anything else thrown, such as a failed allocation, also becomes a result code, so no
    // exception reaches the caller.
    return Global::MakeQvError(5000, IID_NULL, IID_NULL);
  }
}

HRESULT CRBTAnalysisData::WriteTestingPolicyMatrix(CBstr& text) const {
  // Emptied first and filled only at the end, so a failure leaves an empty text and never part of
  // a policy.
  text = CBstr();
  try {
    CFrec hours;
    for (LONG fc = 1; fc <= 3; ++fc) hours.AddLong(kFcColumns[fc - 1], values_[HoursOf(fc)]);
    CFrec percents;
    for (LONG level = 1; level <= 4; ++level) percents.AddLong(kLevelKeys[level - 1], values_[PercentOf(level)]);
    CFrec matrix;
    for (LONG r = 1; r <= 3; ++r) {
      CFrec row;
      for (LONG fc = 1; fc <= 3; ++fc) {
        const std::u16string_view name = qv::rbt::TestingLevelName(values_[CellOf(r, fc)]);
        // The name is empty for any number outside 1 to 4, so a matrix with an unset cell cannot
        // be written.
        if (name.empty()) return InvalidParam(kBadTestingLevel);
        row.Add(kFcColumns[fc - 1], name);
      }
      // Each row goes in as a text of its own, the nesting TakeMustRecord undoes when the policy
      // is read.
      matrix.Add(kRiskRows[r - 1], row.WriteText());
    }
    CFrec policy;
    // Reading finds these by key, so their order shapes the text but not what is read back.
    policy.Add(kHours, hours.WriteText());
    policy.Add(kPercents, percents.WriteText());
    policy.Add(kMatrix, matrix.WriteText());
    text = policy.WriteText();
    return S_OK;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, IID_NULL, IID_NULL);
  } catch (...) {
    return Global::MakeQvError(5000, IID_NULL, IID_NULL);
  }
}
