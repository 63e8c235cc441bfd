#pragma once
// CRBTAssessmentData: the answers chosen for the project's assessment
// questions, kept in RQ_RBT_ASSESSMENT_DATA: per kind (0 Business
// Criticality, 1 Failure Probability, 2 Functional Complexity) the answer
// of each question, by ascending question ID. A pair whose question or
// answer the set-up no longer has is dropped as the text is read.
#include <array>
#include <map>

#include "client/entities/requirements/rbt_fields/frec_field.h"

namespace qv::requirements {

enum RbtKind : int { kBusinessImpact = 0, kFailureProbability = 1, kFunctionalComplexity = 2 };

class CRBTAssessmentData final : public CFrecField {
 public:
  explicit CRBTAssessmentData(IFrecFieldOwner& owner);

  // Loads first. The question must exist; without an answer: -1 and
  // S_FALSE.
  HRESULT GetAnswer(RbtKind kind, LONG question, LONG& answer);
  // Loads first; -1 removes the question's answer, any other must be an
  // answer of the question; then saves.
  HRESULT PutAnswer(RbtKind kind, LONG question, LONG answer);
  // Loads first. With fewer answers than questions the assessed column
  // is emptied and the result is S_FALSE; otherwise the level of the sum
  // of the answers' weights, by its stored name, goes into the column.
  HRESULT Assess(RbtKind kind);

  // The columns each kind is assessed into.
  static const char16_t* AssessedColumn(RbtKind kind);

 protected:
  HRESULT LoadDefaults() override;
  HRESULT Parse(const CBstr& text) override;
  HRESULT ToText(CBstr& text) override;
  void Clear() override;
  HRESULT BeforeLoad() override;

 private:
  HRESULT Question(RbtKind kind, LONG id, CComPtr<ICustomizationRBTQuestion>& question);
  HRESULT Answer(ICustomizationRBTQuestion& question, LONG id, CComPtr<ICustomizationRBTAnswer>& answer);

  std::array<std::map<LONG, LONG>, 3> answers_;
  CComPtr<ICustomizationRBT2> rbt_;
};

}  // namespace qv::requirements
