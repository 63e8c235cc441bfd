// The set-up's section text. Its DATA is one record, not a header and
// rows: {RBT_SETUP: {RBT_POLICY_DATA, RBT_RISK_MAPPING_DATA,
// RBT_THRESH_DATA, RBT_DISPLAY_TIMEUNITS_DATA}, RBT_Q_AND_A: {the question
// lists of the three criteria}}; the common load reads that record as the
// header, which is how it reaches LoadRows.
#include <mutex>
#include <string_view>

#include "client/core/errors/global_errors.h"
#include "client/entities/customization/rbt/customization_rbt.h"
#include "client/entities/requirements/rbt_records/must_record.h"
#include "platform/errors/com_error.h"

using qv::rbt::TakeMustRecord;

namespace {

constexpr std::u16string_view kSetup = u"RBT_SETUP";
constexpr std::u16string_view kQuestionsAndAnswers = u"RBT_Q_AND_A";
constexpr std::u16string_view kPolicy = u"RBT_POLICY_DATA";
constexpr std::u16string_view kRiskMapping = u"RBT_RISK_MAPPING_DATA";
constexpr std::u16string_view kThresholds = u"RBT_THRESH_DATA";
constexpr std::u16string_view kTimeUnits = u"RBT_DISPLAY_TIMEUNITS_DATA";
constexpr std::u16string_view kTimeUnitsKind = u"RBT_DISPLAY_TIMEUNITS_KIND";

// Per criterion (1 BI, 2 FP, 3 FC): its threshold record, the keys of its
// levels 1..3 and its question list.
struct Criterion {
  std::u16string_view thresholds;
  std::u16string_view levels[3];
  std::u16string_view questions;
};
constexpr Criterion kCriteria[] = {
    {u"RBT_BI_LOW_THRESHOLD", {u"RBT_BI_A", u"RBT_BI_B", u"RBT_BI_C"}, u"RBT_BI_QUESTIONS_LIST"},
    {u"RBT_FP_LOW_THRESHOLD", {u"RBT_FP_HIGH", u"RBT_FP_MEDIUM", u"RBT_FP_LOW"}, u"RBT_FP_QUESTIONS_LIST"},
    {u"RBT_FC_LOW_THRESHOLD", {u"RBT_FC_HIGH", u"RBT_FC_MEDIUM", u"RBT_FC_LOW"}, u"RBT_FC_QUESTIONS_LIST"},
};
const Criterion& CriterionOf(LONG kind) { return kCriteria[kind - 1]; }

// The orders the text keeps: thresholds are read FP, BI, FC and written
// FP, FC, BI; question lists are read BI, FP, FC and written FP, FC, BI.
constexpr LONG kThresholdReadOrder[] = {2, 1, 3};
constexpr LONG kWriteOrder[] = {2, 3, 1};

}  // namespace

HRESULT CCustomizationRBT::LoadRows(qv::customization::SectionData& data) {
  try {
    if (!data.HasHeader()) return Global::MakeFormatQvError(5000, 351u, u"DATA", nullptr);
    const std::lock_guard guard(lock_);
    const HRESULT hr = LoadData(data.Row());
    // Whatever was read stays, as loaded: nothing is changed yet.
    updated_->store(false);
    return hr;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationRBT::LoadData(const CFrec& data) {
  CFrec setup;
  if (const HRESULT hr = TakeMustRecord(data, kSetup, setup); FAILED(hr)) return hr;
  CFrec parts[4];
  const std::u16string_view partNames[] = {kPolicy, kRiskMapping, kThresholds, kTimeUnits};
  for (int i = 0; i < 4; ++i) {
    if (const HRESULT hr = TakeMustRecord(setup, partNames[i], parts[i]); FAILED(hr)) return hr;
  }
  if (const HRESULT hr = policy_.ReadTestingPolicyMatrix(setup.Get(kPolicy)); FAILED(hr)) return hr;
  if (const HRESULT hr = riskMatrix_.ReadRiskMapping(setup.Get(kRiskMapping)); FAILED(hr)) return hr;
  CFrec levels[3];
  for (const LONG kind : kThresholdReadOrder) {
    if (const HRESULT hr = TakeMustRecord(parts[2], CriterionOf(kind).thresholds, levels[kind - 1]); FAILED(hr)) {
      return hr;
    }
  }
  for (LONG kind = 1; kind <= 3; ++kind) {
    for (std::size_t level = 0; level < 3; ++level) {
      ThresholdsOf(kind)[level] = levels[kind - 1].GetLong(CriterionOf(kind).levels[level]);
    }
  }
  timeUnits_ = parts[3].Get(kTimeUnitsKind);
  CFrec questions;
  if (const HRESULT hr = TakeMustRecord(data, kQuestionsAndAnswers, questions); FAILED(hr)) return hr;
  for (LONG kind = 1; kind <= 3; ++kind) {
    if (const HRESULT hr = LoadQuestionList(kind, questions.Get(CriterionOf(kind).questions)); FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT CCustomizationRBT::LoadQuestionList(LONG kind, const CBstr& list) {
  CFrec records(list);
  while (records.ReadRecord() == 1) {
    CComPtr<QuestionObject> question;
    if (const HRESULT hr = CCustomizationRBTQuestion::Load(updated_, records, question); FAILED(hr)) return hr;
    // The list says the criterion, whatever the record's risk kind; the
    // first question of an ID stays.
    QuestionsOf(kind).try_emplace(question->Id(), std::move(question));
  }
  return S_OK;
}

HRESULT CCustomizationRBT::WriteData(CBstr& text) {
  CBstr policy;
  CBstr mapping;
  if (const HRESULT hr = policy_.WriteTestingPolicyMatrix(policy); FAILED(hr)) return hr;
  if (const HRESULT hr = riskMatrix_.WriteRiskMapping(mapping); FAILED(hr)) return hr;
  CFrec thresholds;
  for (const LONG kind : kWriteOrder) {
    CFrec levels;
    for (std::size_t level = 0; level < 3; ++level) {
      levels.AddLong(CriterionOf(kind).levels[level], ThresholdsOf(kind)[level]);
    }
    thresholds.Add(CriterionOf(kind).thresholds, levels.WriteText());
  }
  CFrec timeUnits;
  timeUnits.Add(kTimeUnitsKind, timeUnits_);
  CFrec setup;
  setup.Add(kPolicy, policy);
  setup.Add(kRiskMapping, mapping);
  setup.Add(kThresholds, thresholds.WriteText());
  setup.Add(kTimeUnits, timeUnits.WriteText());
  CFrec lists;
  for (const LONG kind : kWriteOrder) {
    std::u16string list;
    for (const auto& [id, question] : QuestionsOf(kind)) list += question->GetChanges().Str();
    lists.Add(CriterionOf(kind).questions, list);
  }
  CFrec data;
  data.Add(kSetup, setup.WriteText());
  data.Add(kQuestionsAndAnswers, lists.WriteText());
  text = data.WriteText();
  return S_OK;
}

HRESULT CCustomizationRBT::GetChangesText(CBstr& changes) {
  changes = CBstr();
  try {
    if (!updated_->load()) return S_OK;
    const std::lock_guard guard(lock_);
    return WriteData(changes);
  } catch (...) {
    changes = CBstr();
    return FailCaught();
  }
}

HRESULT CCustomizationRBT::GetChanges(CBstr& changes) {
  changes = CBstr();
  VARIANT_BOOL valid = VARIANT_FALSE;
  if (const HRESULT hr = Validate(&valid); FAILED(hr)) return hr;
  return GetChangesText(changes);
}

HRESULT CCustomizationRBT::GetPolicyData(CBstr& text) {
  text = CBstr();
  try {
    const std::lock_guard guard(lock_);
    return policy_.WriteTestingPolicyMatrix(text);
  } catch (...) {
    return FailCaught();
  }
}
