/*
 * Holds the questions, level thresholds, matrices and time unit text of the RBT customization
 * section and serves them over COM. Questions and thresholds are kept per kind (kBI, kFP, kFC),
 * and the COM members for them pass their kind to a shared worker such as Questions or CalcLevel.
 * One lock guards the contents, and the setters go through Update, which sets the changed flag
 * once the change has succeeded. That flag is an atomic shared with the question objects, so they
 * can mark the section as changed too. Levels count from 1, so arrays are indexed with level - 1.
 */
#include "client/entities/customization/rbt/customization_rbt.h"

#include <mutex>
#include <string_view>

#include "client/core/errors/global_errors.h"
#include "client/entities/customization/caught_error.h"
#include "client/entities/customization/rbt/rbt_list_order.h"
#include "client/entities/customization/section_registry.h"
#include "client/entities/requirements/rbt_records/rbt_levels.h"
#include "platform/text/case.h"

using qv::customization::rbt::InsertionOrder;
using qv::rbt::InRange;

namespace {

// Each Fail call below uses this one code; the message ID beside it tells which argument was
// refused.
constexpr LONG kInvalidParam = 5100;
constexpr UINT kNoSuchQuestion = 465;
constexpr UINT kBadBiLevel = 467;
constexpr UINT kBadFpLevel = 468;
constexpr UINT kBadTestingLevel = 469;
constexpr UINT kBadFcLevel = 626;

// The position in these tables is the level minus one, so the order of the names must not change:
// "B" at index 1 is level 2. LevelOfName and NameOut both rely on it.
constexpr std::u16string_view kDigitNames[] = {u"1", u"2", u"3"};
constexpr std::u16string_view kBiNames[] = {u"A", u"B", u"C"};
constexpr std::u16string_view kTestingLevelTexts[] = {u"1-Full", u"2-Partial", u"3-Basic", u"4-None"};

// The level (1..) whose name the text is, letter case ignored; 0 for none.
template <std::size_t N>
LONG LevelOfName(const std::u16string_view (&names)[N], std::u16string_view text) {
  for (std::size_t i = 0; i < N; ++i) {
    if (qv::text::CompareNoCase(names[i], text) == 0) return static_cast<LONG>(i + 1);
  }
  return 0;
}

}  // namespace

// The section entry for "RBT" is dereferenced at once, so it has to be in the registry before an
// object is made. The flag is created in the initializer list because Clear already writes through
// it.
CCustomizationRBT::CCustomizationRBT()
    : CCustomizationSection(*qv::customization::FindSection(u"RBT")),
      updated_(std::make_shared<std::atomic<bool>>(false)) {
  Clear();
}

HRESULT CCustomizationRBT::Create(std::shared_ptr<qv::customization::CCustomizationSection>& section) {
  return qv::customization::MakeComSection<CCustomizationRBT>(section);
}

HRESULT CCustomizationRBT::Fail(LONG code, UINT messageId) const {
  return Global::MakeQvError(code, messageId, CLSID_CustomizationRBT, IID_ICustomizationRBT2);
}

// Takes no exception as an argument, so it belongs inside a catch block, where the current
// exception can still be reached.
HRESULT CCustomizationRBT::FailCaught() const {
  return qv::customization::CaughtError(CLSID_CustomizationRBT, IID_ICustomizationRBT2);
}

// Puts the section back to no questions, a cleared policy and thresholds of kNotSet, and marks it
// unchanged.
void CCustomizationRBT::Clear() {
  // Declared before the guard and so destroyed after it: the old questions are released only when
  // the lock has been let go.
  std::array<QuestionMap, 3> dropped;
  const std::lock_guard guard(lock_);
  dropped.swap(questions_);
  policy_.Clear();
  for (auto& levels : thresholds_) levels.fill(qv::rbt::kNotSet);
  updated_->store(false);
}

// The cast picks one interface base to start from, and QueryInterface adds the reference that the
// caller then owns.
HRESULT CCustomizationRBT::QueryDispatch(IDispatch** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  return static_cast<ICustomizationRBT2*>(this)->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(object));
}

HRESULT CCustomizationRBT::IsChanged(VARIANT_BOOL* changed) { return get_Updated(changed); }

// Only VARIANT_TRUE (-1) sets the flag; any other value, 1 included, clears it.
HRESULT CCustomizationRBT::SetUpdated(VARIANT_BOOL updated) {
  updated_->store(updated == VARIANT_TRUE);
  return S_OK;
}

// The common path of the setters and of DeleteQuestion: the change runs under the lock and reports
// by HRESULT. A change that fails or throws leaves the flag as it was, while one that succeeds
// sets it even if the new value equals the old. The change must not call a member that takes lock_
// again.
template <class Change>
HRESULT CCustomizationRBT::Update(Change change) {
  try {
    HRESULT hr = S_OK;
    {
      const std::lock_guard guard(lock_);
      hr = change();
    }
    if (SUCCEEDED(hr)) updated_->store(true);
    return hr;
  } catch (...) {
    return FailCaught();
  }
}

// ---- Questions.

HRESULT CCustomizationRBT::Questions(LONG kind, IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  try {
    // Counted references are copied under the lock, so the questions stay alive while they are
    // sorted and listed without it, even if another thread deletes one meanwhile.
    std::vector<CComPtr<QuestionObject>> questions;
    {
      const std::lock_guard guard(lock_);
      for (const auto& [id, question] : QuestionsOf(kind)) questions.push_back(question);
    }
    std::vector<LONG> orders;
    for (const auto& question : questions) orders.push_back(question->Order());
    // Ascending order; among equal orders the higher ID comes first.
    const auto order = InsertionOrder(orders, [](LONG own, LONG placed) { return placed >= own; });
    // These pointers are borrowed; the questions vector has to outlive the MakeObjectList call.
    std::vector<IDispatch*> objects;
    for (const std::size_t i : order) objects.push_back(questions[i].get());
    return qv::customization::rbt::MakeObjectList(objects, list);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationRBT::QuestionByID(LONG kind, LONG id, IDispatch** question) {
  if (!question) return E_POINTER;
  *question = nullptr;
  try {
    const std::lock_guard guard(lock_);
    const QuestionMap& questions = QuestionsOf(kind);
    const auto found = questions.find(id);
    if (found == questions.end()) return Fail(kInvalidParam, kNoSuchQuestion);
    // Done while the lock is held, so the caller has its own reference before another thread can
    // delete the question.
    return found->second->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(question));
  } catch (...) {
    return FailCaught();
  }
}

// Makes a question of the kind, stores it under the ID it reports and hands it to the caller. The
// object is built outside the lock, which is taken only for the insertion.
HRESULT CCustomizationRBT::AddQuestion(LONG kind, IDispatch** question) {
  if (!question) return E_POINTER;
  *question = nullptr;
  try {
    CComPtr<QuestionObject> made;
    if (const HRESULT hr = CCustomizationRBTQuestion::Create(updated_, made); FAILED(hr)) return hr;
    // Its notification only sets the flag this add sets anyway.
    made->SetRiskKind(kind);
    // Comes before the insertion, so a failure here leaves the map and the flag untouched.
    if (const HRESULT hr = made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(question)); FAILED(hr)) {
      return hr;
    }
    {
      const std::lock_guard guard(lock_);
      QuestionsOf(kind).try_emplace(made->Id(), made);
    }
    updated_->store(true);
    return S_OK;
  } catch (...) {
    // The caller's reference may already exist when the insertion throws; it is given back so that
    // a failed call returns no object.
    if (*question) {
      (*question)->Release();
      *question = nullptr;
    }
    return FailCaught();
  }
}

// An unknown ID fails inside Update, so a delete that removes nothing does not mark the section as
// changed.
HRESULT CCustomizationRBT::DeleteQuestion(LONG kind, LONG id) {
  CComPtr<QuestionObject> dropped;
  return Update([&]() -> HRESULT {
    QuestionMap& questions = QuestionsOf(kind);
    const auto found = questions.find(id);
    if (found == questions.end()) return Fail(kInvalidParam, kNoSuchQuestion);
    // Released once the lock is let go.
    dropped = std::move(found->second);
    questions.erase(found);
    return S_OK;
  });
}

// The members for the three kinds differ only in the constant they pass on, so an ID is looked up
// among the questions of its own kind and no other.
HRESULT CCustomizationRBT::get_BIQuestions(IList** pVal) { return Questions(kBI, pVal); }
HRESULT CCustomizationRBT::get_BIQuestionByID(LONG ID, IDispatch** pVal) { return QuestionByID(kBI, ID, pVal); }
HRESULT CCustomizationRBT::AddBIQuestion(IDispatch** pVal) { return AddQuestion(kBI, pVal); }
HRESULT CCustomizationRBT::DeleteBIQuestion(LONG ID) { return DeleteQuestion(kBI, ID); }
HRESULT CCustomizationRBT::get_FPQuestions(IList** pVal) { return Questions(kFP, pVal); }
HRESULT CCustomizationRBT::get_FPQuestionByID(LONG ID, IDispatch** pVal) { return QuestionByID(kFP, ID, pVal); }
HRESULT CCustomizationRBT::AddFPQuestion(IDispatch** pVal) { return AddQuestion(kFP, pVal); }
HRESULT CCustomizationRBT::DeleteFPQuestion(LONG ID) { return DeleteQuestion(kFP, ID); }
HRESULT CCustomizationRBT::get_FCQuestions(IList** pVal) { return Questions(kFC, pVal); }
HRESULT CCustomizationRBT::get_FCQuestionByID(LONG ID, IDispatch** pVal) { return QuestionByID(kFC, ID, pVal); }
HRESULT CCustomizationRBT::AddFCQuestion(IDispatch** pVal) { return AddQuestion(kFC, pVal); }
HRESULT CCustomizationRBT::DeleteFCQuestion(LONG ID) { return DeleteQuestion(kFC, ID); }

// ---- The policy and the risk calculation matrix.

HRESULT CCustomizationRBT::get_TestingPolicyMatrix(LONG RiskLevel, LONG FCLevel, LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 0;
  try {
    const std::lock_guard guard(lock_);
    return policy_.GetMatrixCell(RiskLevel, FCLevel, *pVal);
  } catch (...) {
    return FailCaught();
  }
}

// Because the policy's HRESULT is what Update returns, a refused cell leaves the changed flag
// alone.
HRESULT CCustomizationRBT::put_TestingPolicyMatrix(LONG RiskLevel, LONG FCLevel, LONG newVal) {
  return Update([&] { return policy_.PutMatrixCell(RiskLevel, FCLevel, newVal); });
}

HRESULT CCustomizationRBT::get_TestingLevelPercentage(LONG TestingLevel, LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 0;
  try {
    const std::lock_guard guard(lock_);
    return policy_.GetPercentage(TestingLevel, *pVal);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationRBT::put_TestingLevelPercentage(LONG TestingLevel, LONG newVal) {
  return Update([&] { return policy_.PutPercentage(TestingLevel, newVal); });
}

HRESULT CCustomizationRBT::get_TestingEffortForFCLevel(LONG FCLevel, LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 0;
  try {
    const std::lock_guard guard(lock_);
    return policy_.GetEffort(FCLevel, *pVal);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationRBT::put_TestingEffortForFCLevel(LONG FCLevel, LONG newVal) {
  return Update([&] { return policy_.PutEffort(FCLevel, newVal); });
}

// Effort is kept per Functional Complexity level, never per Failure
// Probability level.
HRESULT CCustomizationRBT::get_FPLevelTestingEffortInHours(LONG, LONG* pVal) {
  if (pVal) *pVal = 0;
  return E_NOTIMPL;
}

HRESULT CCustomizationRBT::put_FPLevelTestingEffortInHours(LONG, LONG) { return E_NOTIMPL; }

// The risk matrix is an object of its own beside the policy, but the same lock guards both.
HRESULT CCustomizationRBT::get_RiskCalculationMatrix(LONG BILevel, LONG FPLevel, LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 0;
  try {
    const std::lock_guard guard(lock_);
    return riskMatrix_.GetCell(BILevel, FPLevel, *pVal);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationRBT::put_RiskCalculationMatrix(LONG BILevel, LONG FPLevel, LONG newVal) {
  return Update([&] { return riskMatrix_.PutCell(BILevel, FPLevel, newVal); });
}

// ---- Thresholds and levels.

HRESULT CCustomizationRBT::GetThreshold(LONG kind, LONG level, UINT badLevel, LONG* value) {
  if (!value) return E_POINTER;
  *value = 0;
  if (!InRange(level, 3)) return Fail(kInvalidParam, badLevel);
  try {
    const std::lock_guard guard(lock_);
    *value = ThresholdsOf(kind)[static_cast<std::size_t>(level - 1)];
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

// Only the level is checked. The value is stored as given and is not compared with the thresholds
// of the neighbouring levels.
HRESULT CCustomizationRBT::PutThreshold(LONG kind, LONG level, UINT badLevel, LONG value) {
  return Update([&]() -> HRESULT {
    if (!InRange(level, 3)) return Fail(kInvalidParam, badLevel);
    ThresholdsOf(kind)[static_cast<std::size_t>(level - 1)] = value;
    return S_OK;
  });
}

HRESULT CCustomizationRBT::get_BILevelRiskLowerThreshold(LONG BILevel, LONG* pVal) {
  return GetThreshold(kBI, BILevel, kBadBiLevel, pVal);
}
HRESULT CCustomizationRBT::put_BILevelRiskLowerThreshold(LONG BILevel, LONG newVal) {
  return PutThreshold(kBI, BILevel, kBadBiLevel, newVal);
}
HRESULT CCustomizationRBT::get_FPLevelRiskLowerThreshold(LONG FPLevel, LONG* pVal) {
  return GetThreshold(kFP, FPLevel, kBadFpLevel, pVal);
}
HRESULT CCustomizationRBT::put_FPLevelRiskLowerThreshold(LONG FPLevel, LONG newVal) {
  return PutThreshold(kFP, FPLevel, kBadFpLevel, newVal);
}
HRESULT CCustomizationRBT::get_FCLevelRiskLowerThreshold(LONG FCLevel, LONG* pVal) {
  return GetThreshold(kFC, FCLevel, kBadFcLevel, pVal);
}
HRESULT CCustomizationRBT::put_FCLevelRiskLowerThreshold(LONG FCLevel, LONG newVal) {
  return PutThreshold(kFC, FCLevel, kBadFcLevel, newVal);
}

// Turns a weight into a level by testing level 1 first, so the thresholds are meant to fall from
// level 1 to level 2. With 50 and 20, a weight of 60 or 50 gives 1, 30 gives 2 and 5 gives 3; a
// weight equal to a threshold belongs to that level. The third threshold is not consulted.
HRESULT CCustomizationRBT::CalcLevel(LONG kind, LONG weight, LONG* level) {
  if (!level) return E_POINTER;
  *level = 0;
  try {
    const std::lock_guard guard(lock_);
    const std::array<LONG, 3>& lower = ThresholdsOf(kind);
    // The lowest level takes whatever the two above it leave.
    *level = weight >= lower[0] ? 1 : weight >= lower[1] ? 2 : 3;
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationRBT::CalcBILevelByAnswersWeight(LONG AnswersWeight, LONG* pVal) {
  return CalcLevel(kBI, AnswersWeight, pVal);
}
HRESULT CCustomizationRBT::CalcFPLevelByAnswersWeight(LONG AnswersWeight, LONG* pVal) {
  return CalcLevel(kFP, AnswersWeight, pVal);
}
HRESULT CCustomizationRBT::CalcFCLevelByAnswersWeight(LONG AnswersWeight, LONG* pVal) {
  return CalcLevel(kFC, AnswersWeight, pVal);
}

// ---- Display texts.

HRESULT CCustomizationRBT::get_DisplayedTimeUnits(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  try {
    // The text is copied under the lock, and the caller's string is made from the copy after the
    // lock is let go.
    CBstr units;
    {
      const std::lock_guard guard(lock_);
      units = timeUnits_;
    }
    return TextOut(units, pVal);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationRBT::put_DisplayedTimeUnits(BSTR newVal) {
  return Update([&] {
    timeUnits_ = CBstr(newVal);
    return S_OK;
  });
}

// Reads the atomic flag directly, so it needs no lock and does not wait for a change in progress.
HRESULT CCustomizationRBT::get_Updated(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = updated_->load() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

namespace {

// Does no range check: a level of 0 would index far outside the table. Callers must run InRange
// with the table's length first.
template <std::size_t N>
HRESULT NameOut(const std::u16string_view (&names)[N], LONG level, BSTR* out) {
  return TextOut(CBstr(names[static_cast<std::size_t>(level - 1)]), out);
}

}  // namespace

HRESULT CCustomizationRBT::TranslateFPLevel(LONG FPLevelEnum, BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InRange(FPLevelEnum, 3)) return Fail(kInvalidParam, kBadBiLevel);
  try {
    return NameOut(kDigitNames, FPLevelEnum, pVal);
  } catch (...) {
    return FailCaught();
  }
}

// Level 2 gives "B"; a level outside 1 to 3 fails and leaves the output null.
HRESULT CCustomizationRBT::TranslateBILevel(LONG BILevelEnum, BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InRange(BILevelEnum, 3)) return Fail(kInvalidParam, kBadBiLevel);
  try {
    return NameOut(kBiNames, BILevelEnum, pVal);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationRBT::TranslateFCLevel(LONG FCLevelEnum, BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InRange(FCLevelEnum, 3)) return Fail(kInvalidParam, kBadFcLevel);
  try {
    return NameOut(kDigitNames, FCLevelEnum, pVal);
  } catch (...) {
    return FailCaught();
  }
}

// Testing levels have four names where the other kinds have three, hence the limit of 4. Level 3
// gives "3-Basic".
HRESULT CCustomizationRBT::TranslateTestingLevel(LONG TestingLevelEnum, BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (!InRange(TestingLevelEnum, 4)) return Fail(kInvalidParam, kBadTestingLevel);
  try {
    return NameOut(kTestingLevelTexts, TestingLevelEnum, pVal);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CCustomizationRBT::TranslateFPLevelDBNameToEnum(BSTR Name, LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 0;
  try {
    const LONG level = LevelOfName(kDigitNames, CBstr(Name).View());
    if (level == 0) return Fail(kInvalidParam, kBadBiLevel);
    *pVal = level;
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}

// The reverse of TranslateBILevel, with letter case ignored: "b" and "B" both give 2. A text that
// is no level name fails and leaves 0 in the output.
HRESULT CCustomizationRBT::TranslateBILevelDBNameToEnum(BSTR Name, LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = 0;
  try {
    const LONG level = LevelOfName(kBiNames, CBstr(Name).View());
    if (level == 0) return Fail(kInvalidParam, kBadBiLevel);
    *pVal = level;
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}
