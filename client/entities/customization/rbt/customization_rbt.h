#pragma once
// CCustomizationRBT: the project's risk-based testing set-up, the section
// "RBT" of its customization. It holds the assessment questions of the
// three criteria (Business Criticality, Failure Probability, Functional
// Complexity) by ID, the lower weight thresholds of each criterion's
// levels, the risk calculation matrix, the testing policy and the time
// units shown with efforts. The customization makes one per project, loads
// it whenever the section arrives and, on every commit, takes its change
// text, which first validates it: a question without answers, or with an
// answer repeated, would give requirements a level nobody can choose, so
// the commit fails naming it.
//
// Locks: its own (a customization section's rank) guards the maps and
// values, taken under the customization's lock when the customization
// calls it and alone when a client does; questions and answers have leaf
// locks of their own, taken under it or alone. Their edits mark it through
// an atomic flag, so an edit never waits for the set-up.
#include <array>
#include <map>
#include <memory>
#include <vector>

#include "client/core/text/cbstr.h"
#include "client/entities/customization/customization_section.h"
#include "client/entities/customization/rbt/rbt_change_mark.h"
#include "client/entities/customization/rbt/rbt_question.h"
#include "client/entities/requirements/rbt_records/rbt_analysis_data.h"
#include "client/entities/requirements/rbt_records/rbt_risk_mapping_data.h"
#include "client/idl/rbt.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/locks/ranked.h"

class [[gnu::visibility("hidden")]] CCustomizationRBT : public CComObjectRootEx<CComMultiThreadModel>,
                          public CComCoClass<CCustomizationRBT, &CLSID_CustomizationRBT>,
                          public ISupportErrorInfoImpl<&IID_ICustomizationRBT2>,
                          public IDispatchImpl<ICustomizationRBT2>,
                          public qv::customization::CCustomizationSection,
                          public qv::customization::ICommitValidation {
 public:
  QV_INTERFACE_MAP_BEGIN(CCustomizationRBT)
    QV_INTERFACE(ICustomizationRBT2)
    QV_INTERFACE_AS(IDispatch, ICustomizationRBT2)
    QV_INTERFACE_AS(ICustomizationRBT, ICustomizationRBT2)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  using Object = CComObject<CCustomizationRBT>;

  CCustomizationRBT();

  // A new set-up as the customization holds it: the shared pointer's
  // deleter gives back the object's reference.
  static HRESULT Create(std::shared_ptr<qv::customization::CCustomizationSection>& section);

  // ---- the customization's calls
  HRESULT QueryDispatch(IDispatch** object) override;
  HRESULT IsChanged(VARIANT_BOOL* changed) override;
  // The commit's call: Validate first, whether or not anything changed,
  // then the section's DATA record ({RBT_SETUP, RBT_Q_AND_A}, the whole
  // set-up) when something did, else an empty text.
  HRESULT GetChanges(CBstr& changes) override;

  // The first question, Failure Probability, then Business Criticality,
  // then Functional Complexity, each in ascending ID, that has no answers
  // fails with 1680, else the first with a repeated answer with 1681; the
  // message names the criterion the question is listed under and its
  // text. valid: VARIANT_TRUE only when it passes.
  HRESULT Validate(VARIANT_BOOL* valid);
  // ---- ICommitValidation: every commit asks, changed or not.
  HRESULT ValidateForCommit(VARIANT_BOOL* valid) override { return Validate(valid); }
  // The DATA record when changed, else empty; no validation.
  HRESULT GetChangesText(CBstr& changes);
  // The flag becomes true exactly for VARIANT_TRUE.
  HRESULT SetUpdated(VARIANT_BOOL updated);
  // The testing policy's text, the project default for requirements.
  HRESULT GetPolicyData(CBstr& text);

  // ---- ICustomizationRBT
  HRESULT get_BIQuestions(IList** pVal) override;
  HRESULT get_BIQuestionByID(LONG ID, IDispatch** pVal) override;
  HRESULT AddBIQuestion(IDispatch** pVal) override;
  HRESULT DeleteBIQuestion(LONG ID) override;
  HRESULT get_FPQuestions(IList** pVal) override;
  HRESULT get_FPQuestionByID(LONG ID, IDispatch** pVal) override;
  HRESULT AddFPQuestion(IDispatch** pVal) override;
  HRESULT DeleteFPQuestion(LONG ID) override;
  HRESULT get_TestingPolicyMatrix(LONG RiskLevel, LONG FCLevel, LONG* pVal) override;
  HRESULT put_TestingPolicyMatrix(LONG RiskLevel, LONG FCLevel, LONG newVal) override;
  HRESULT get_TestingLevelPercentage(LONG TestingLevel, LONG* pVal) override;
  HRESULT put_TestingLevelPercentage(LONG TestingLevel, LONG newVal) override;
  HRESULT get_FPLevelTestingEffortInHours(LONG FPLevel, LONG* pVal) override;
  HRESULT put_FPLevelTestingEffortInHours(LONG FPLevel, LONG newVal) override;
  HRESULT get_BILevelRiskLowerThreshold(LONG BILevel, LONG* pVal) override;
  HRESULT put_BILevelRiskLowerThreshold(LONG BILevel, LONG newVal) override;
  HRESULT get_FPLevelRiskLowerThreshold(LONG FPLevel, LONG* pVal) override;
  HRESULT put_FPLevelRiskLowerThreshold(LONG FPLevel, LONG newVal) override;
  HRESULT get_DisplayedTimeUnits(BSTR* pVal) override;
  HRESULT put_DisplayedTimeUnits(BSTR newVal) override;
  HRESULT get_Updated(VARIANT_BOOL* pVal) override;
  HRESULT TranslateFPLevel(LONG FPLevelEnum, BSTR* pVal) override;
  HRESULT TranslateBILevel(LONG BILevelEnum, BSTR* pVal) override;
  HRESULT TranslateTestingLevel(LONG TestingLevelEnum, BSTR* pVal) override;
  HRESULT CalcBILevelByAnswersWeight(LONG AnswersWeight, LONG* pVal) override;
  HRESULT CalcFPLevelByAnswersWeight(LONG AnswersWeight, LONG* pVal) override;

  // ---- ICustomizationRBT2
  HRESULT get_FCQuestions(IList** pVal) override;
  HRESULT get_FCQuestionByID(LONG ID, IDispatch** pVal) override;
  HRESULT AddFCQuestion(IDispatch** pVal) override;
  HRESULT DeleteFCQuestion(LONG ID) override;
  HRESULT get_FCLevelRiskLowerThreshold(LONG FCLevel, LONG* pVal) override;
  HRESULT put_FCLevelRiskLowerThreshold(LONG FCLevel, LONG newVal) override;
  HRESULT TranslateFCLevel(LONG FCLevelEnum, BSTR* pVal) override;
  HRESULT CalcFCLevelByAnswersWeight(LONG AnswersWeight, LONG* pVal) override;
  HRESULT get_RiskCalculationMatrix(LONG BILevel, LONG FPLevel, LONG* pVal) override;
  HRESULT put_RiskCalculationMatrix(LONG BILevel, LONG FPLevel, LONG newVal) override;
  HRESULT TranslateFPLevelDBNameToEnum(BSTR Name, LONG* pVal) override;
  HRESULT TranslateBILevelDBNameToEnum(BSTR Name, LONG* pVal) override;
  HRESULT get_TestingEffortForFCLevel(LONG FCLevel, LONG* pVal) override;
  HRESULT put_TestingEffortForFCLevel(LONG FCLevel, LONG newVal) override;

 protected:
  // Empties the questions, sets the policy and the thresholds to not set
  // and clears the updated flag; the risk calculation matrix and the time
  // units stay.
  void Clear() override;
  // The section's DATA is one record, not rows: see rbt_section_text.cpp.
  HRESULT LoadRows(qv::customization::SectionData& data) override;

 private:
  using QuestionObject = CCustomizationRBTQuestion::Object;
  using QuestionMap = std::map<LONG, CComPtr<QuestionObject>>;
  // Criteria by their kind: 1 BI, 2 FP, 3 FC.
  enum Kind : LONG { kBI = 1, kFP = 2, kFC = 3 };

  QuestionMap& QuestionsOf(LONG kind) { return questions_[static_cast<std::size_t>(kind - 1)]; }
  std::array<LONG, 3>& ThresholdsOf(LONG kind) { return thresholds_[static_cast<std::size_t>(kind - 1)]; }

  HRESULT Questions(LONG kind, IList** list);
  HRESULT QuestionByID(LONG kind, LONG id, IDispatch** question);
  HRESULT AddQuestion(LONG kind, IDispatch** question);
  HRESULT DeleteQuestion(LONG kind, LONG id);
  // A threshold of a level 1..3, else 5100 with the message given.
  HRESULT GetThreshold(LONG kind, LONG level, UINT badLevel, LONG* value);
  HRESULT PutThreshold(LONG kind, LONG level, UINT badLevel, LONG value);
  HRESULT CalcLevel(LONG kind, LONG weight, LONG* level);
  // Runs a change under the lock; marks updated when it succeeds.
  template <class Change>
  HRESULT Update(Change change);
  // The text of the set-up; the lock held.
  HRESULT WriteData(CBstr& text);
  HRESULT LoadData(const CFrec& data);
  HRESULT LoadQuestionList(LONG kind, const CBstr& list);
  HRESULT Fail(LONG code, UINT messageId) const;
  HRESULT FailCaught() const;

  mutable qv::locks::Mutex lock_{qv::locks::Rank::kCustomizationSection, "RBT set-up"};
  // Shared with the questions and answers, which set it on their edits.
  const qv::customization::rbt::ChangeMark updated_;
  std::array<QuestionMap, 3> questions_;
  CRBTAnalysisData policy_;
  // The risk calculation matrix.
  CRBTRiskMappingData riskMatrix_;
  std::array<std::array<LONG, 3>, 3> thresholds_{};
  CBstr timeUnits_;
};
