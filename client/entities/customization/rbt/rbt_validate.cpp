// Whether the set-up may be committed: every question needs answers, and
// no two answers of a question may read the same, or a requirement could
// not be assessed by it.
#include <mutex>
#include <string>

#include "client/core/errors/global_errors.h"
#include "client/core/text/string_table.h"
#include "client/entities/customization/rbt/customization_rbt.h"

namespace {

constexpr LONG kAnswerlessQuestion = 1680;
constexpr LONG kDuplicateAnswers = 1681;
constexpr UINT kAnswerlessFormat = 471;
constexpr UINT kDuplicateFormat = 472;
// The display names of the criteria BI, FP, FC.
constexpr UINT kCriterionNames[] = {630, 631, 632};
// Failure Probability, then Business Criticality, then Functional
// Complexity.
constexpr LONG kValidationOrder[] = {2, 1, 3};

}  // namespace

HRESULT CCustomizationRBT::Validate(VARIANT_BOOL* valid) {
  if (!valid) return E_POINTER;
  *valid = VARIANT_FALSE;
  try {
    const std::lock_guard guard(lock_);
    const auto fail = [](LONG code, UINT format, LONG kind, const CComPtr<QuestionObject>& question) {
      // Named by the criterion it is listed under: the record's own risk
      // kind may be anything the server sent, and the message must lead
      // the user to the question that blocks every commit.
      const std::u16string criterion(qv::core::LoadStringResource(kCriterionNames[kind - 1]));
      const CBstr text = question->Text();
      const std::u16string shown = text.Str();
      return Global::MakeFormatQvError(code, format, criterion.c_str(), shown.c_str());
    };
    for (const LONG kind : kValidationOrder) {
      for (const auto& [id, question] : QuestionsOf(kind)) {
        if (question->AnswerCount() <= 0) return fail(kAnswerlessQuestion, kAnswerlessFormat, kind, question);
      }
    }
    for (const LONG kind : kValidationOrder) {
      for (const auto& [id, question] : QuestionsOf(kind)) {
        if (question->FindDuplicateAnswer() != -1) return fail(kDuplicateAnswers, kDuplicateFormat, kind, question);
      }
    }
    *valid = VARIANT_TRUE;
    return S_OK;
  } catch (...) {
    return FailCaught();
  }
}
