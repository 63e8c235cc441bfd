// A requirement's risk-based testing at the gateway: an assessment read
// without a change, answers and the levels they give, the effective
// levels and the risk that follow, and an analysis sent and applied.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>

#include "client/core/records/frec.h"
#include "client/entities/requirements/rbt_fields/analysis_setup.h"
#include "client/entities/requirements/rbt_fields/assessment.h"
#include "platform/automation/bstr.h"
#include "tests/client/entities/requirements/req_entity/req_fixture.h"

namespace qv::testing {
namespace {

using requirements::RbtKind;

// Level columns hold names rather than numbers, so the tests turn a level number into its name
// through the customization in rbt_ and compare the two texts. Expected names then come from the
// project's set-up and need not be spelled out in each test.
class [[gnu::visibility("hidden")]] RequirementRbt : public RequirementsAtTheGateway {
 protected:
  // The returned BSTR belongs to the caller, so its characters are copied into text before
  // SysFreeString releases it. EXPECT is used because an ASSERT macro cannot return from a
  // function that yields a value.
  std::u16string BiName(LONG level) {
    BSTR name = nullptr;
    EXPECT_EQ(rbt_->face->TranslateBILevel(level, &name), S_OK);
    std::u16string text(qv::BstrView(name));
    SysFreeString(name);
    return text;
  }
  // Failure probability has its own translation call, so a level must go to the helper of its own
  // scale. Ownership is as in BiName.
  std::u16string FpName(LONG level) {
    BSTR name = nullptr;
    EXPECT_EQ(rbt_->face->TranslateFPLevel(level, &name), S_OK);
    std::u16string text(qv::BstrView(name));
    SysFreeString(name);
    return text;
  }
};

TEST_F(RequirementRbt, AnEmptyAssessmentReadsAsNoAnswerAndAPostAfterItSendsNothing) {
  requirements::CQvBaseReq* entity = Requirement(2);
  ASSERT_TRUE(entity);
  // entity and item stand for the same requirement 2: the assessment calls go through the first
  // and the columns are read through the second.
  CComPtr<IBaseField> item = Item(2);
  store_.Update(u"REQ", 2, u"RQ_RBT_BSNS_IMPACT", u"B");
  // The 7 is a seed that no expected result uses, so finding -1 afterwards proves the call wrote
  // the out value. S_FALSE is still a success code and tells "no answer" from a refused question.
  LONG answer = 7;
  EXPECT_EQ(entity->GetChosenAnswer(requirements::kBusinessImpact, 1, answer), S_FALSE);
  EXPECT_EQ(answer, -1);
  // The defaults are read, not changed.
  EXPECT_EQ(Read(item.get(), u"RQ_RBT_BSNS_IMPACT"), u"");
  // Seeded with the opposite of the expected value, so VARIANT_FALSE has to come from the call.
  VARIANT_BOOL modified = VARIANT_TRUE;
  ASSERT_EQ(item->get_Modified(&modified), S_OK);
  EXPECT_EQ(modified, VARIANT_FALSE);
  // The number of posts is taken just before Post and compared just after it, so earlier traffic
  // does not matter. S_FALSE reports that there was nothing to send.
  const std::size_t posts = Sent(u"PostReq").size();
  EXPECT_EQ(item->Post(), S_FALSE);
  EXPECT_EQ(Sent(u"PostReq").size(), posts);
  // A question the set-up lacks is refused.
  EXPECT_TRUE(FAILED(entity->GetChosenAnswer(requirements::kBusinessImpact, 99, answer)));
  EXPECT_EQ(answer, -1);
}

TEST_F(RequirementRbt, AnswersGiveLevelsAndTheEffectiveLevelsAndRiskFollow) {
  requirements::CQvBaseReq* entity = Requirement(2);
  ASSERT_TRUE(entity);
  CComPtr<IBaseField> item = Item(2);
  // Too few answers: no level.
  EXPECT_EQ(entity->AssessLevel(requirements::kFailureProbability), S_FALSE);
  EXPECT_EQ(Read(item.get(), u"RQ_RBT_FAIL_PROB"), u"");
  // An answer that is not the question's is refused.
  EXPECT_TRUE(FAILED(entity->PutChosenAnswer(requirements::kBusinessImpact, 1, 5)));
  ASSERT_EQ(entity->PutChosenAnswer(requirements::kBusinessImpact, 1, 1), S_OK);
  ASSERT_EQ(entity->PutChosenAnswer(requirements::kFailureProbability, 2, 3), S_OK);
  LONG answer = 0;
  EXPECT_EQ(entity->GetChosenAnswer(requirements::kBusinessImpact, 1, answer), S_OK);
  EXPECT_EQ(answer, 1);
  const std::u16string assessment = Read(item.get(), u"RQ_RBT_ASSESSMENT_DATA");
  // The column's text is a record inside a record: the outer lookup takes the business impact
  // answers, the inner one the entry A, which holds the chosen answer 1.
  EXPECT_EQ(EntryOf(EntryOf(assessment, u"RBT_REQ_ANSWERS_BI"), u"A"), u"1");
  // Each kind is assessed by its own call once its answer is in place. The effective levels and
  // the risk are read below with no further call, so they must follow from these two.
  ASSERT_EQ(entity->AssessLevel(requirements::kBusinessImpact), S_OK);
  ASSERT_EQ(entity->AssessLevel(requirements::kFailureProbability), S_OK);
  // Weights 10 and 5 against the section's thresholds: BI A (1), FP
  // medium (2).
  EXPECT_EQ(Read(item.get(), u"RQ_RBT_BSNS_IMPACT"), BiName(1));
  EXPECT_EQ(Read(item.get(), u"RQ_RBT_FAIL_PROB"), FpName(2));
  EXPECT_EQ(Read(item.get(), u"RQ_RBT_EFFECTIVE_BSNS_IMPACT"), BiName(1));
  EXPECT_EQ(Read(item.get(), u"RQ_RBT_EFFECTIVE_FAIL_PROB"), FpName(2));
  LONG risk = 0;
  // The matrix takes the business impact level first and the failure probability level second, so
  // (1, 2) is BI 1 with FP 2.
  ASSERT_EQ(rbt_->face->get_RiskCalculationMatrix(1, 2, &risk), S_OK);
  // Risk levels are stored with the BI levels' names.
  EXPECT_EQ(Read(item.get(), u"RQ_RBT_RISK"), BiName(risk));
  EXPECT_EQ(Read(item.get(), u"RQ_RBT_EFFECTIVE_RISK"), BiName(risk));
  // A custom BI level wins while it is used, and the risk follows it.
  EXPECT_EQ(PutText(item.get(), u"RQ_RBT_CUSTOM_BSNS_IMPACT", BiName(3).c_str()), S_OK);
  // The custom level is already stored here but its use flag is not yet Y, so the effective level
  // is still the assessed one, 1.
  EXPECT_EQ(Read(item.get(), u"RQ_RBT_EFFECTIVE_BSNS_IMPACT"), BiName(1));
  EXPECT_EQ(PutText(item.get(), u"RQ_RBT_USE_CUSTOM_BSNS_IMPACT", u"Y"), S_OK);
  EXPECT_EQ(Read(item.get(), u"RQ_RBT_EFFECTIVE_BSNS_IMPACT"), BiName(3));
  // FP stays at 2 and the BI index moves from 1 to 3, so the expected risk is looked up anew for
  // the pair (3, 2).
  ASSERT_EQ(rbt_->face->get_RiskCalculationMatrix(3, 2, &risk), S_OK);
  EXPECT_EQ(Read(item.get(), u"RQ_RBT_RISK"), BiName(risk));
  EXPECT_EQ(PutText(item.get(), u"RQ_RBT_USE_CUSTOM_BSNS_IMPACT", u"N"), S_OK);
  // Clearing the flag brings back the assessed level without another AssessLevel call.
  EXPECT_EQ(Read(item.get(), u"RQ_RBT_EFFECTIVE_BSNS_IMPACT"), BiName(1));
  // Without an effective FP there is no risk.
  EXPECT_EQ(PutText(item.get(), u"RQ_RBT_FAIL_PROB", u""), S_OK);
  EXPECT_EQ(Read(item.get(), u"RQ_RBT_RISK"), u"");
}

// The result the server answers: every value set, the counts of the
// requirements not customized by risk and FC level.
std::u16string ResultText(const LONG (&counts)[9]) {
  CFrec record;
  // Sent as 0, so the analyzed hours a test reads back have to be worked out from the distribution
  // below.
  record.AddLong(u"RBT_ANALYSIS_RESULT_ANALYZED_TESTING_EFFORTS_IN_HOURS", 0);
  record.AddLong(u"RBT_ANALYSIS_RESULT_CUSTOMIZED_TESTING_EFFORTS_IN_HOURS", 6);
  record.AddLong(u"RBT_ANALYSIS_AGG_RND_EFFORTS_IN_HOURS", 12);
  record.AddLong(u"RBT_ANALYSIS_COUNT_IGNORED_REQS", 1);
  record.AddLong(u"RBT_ANALYSIS_COUNT_CUSTOM_REQS", 2);
  record.AddLong(u"RBT_ANALYSIS_COUNT_UNANALIZABLE_REQS", 0);
  CFrec distribution;
  const char16_t* risks[] = {u"RBT_RISK_HIGH", u"RBT_RISK_MEDIUM", u"RBT_RISK_LOW"};
  const char16_t* fcs[] = {u"RBT_FC_HIGH", u"RBT_FC_MEDIUM", u"RBT_FC_LOW"};
  for (int r = 0; r < 3; ++r) {
    CFrec byFc;
    // counts is laid out row by row, risk first and FC second, both from high to low. For medium
    // risk (r = 1) and low FC (f = 2) the index is 1 * 3 + 2 = 5.
    for (int f = 0; f < 3; ++f) byFc.AddLong(fcs[f], counts[r * 3 + f]);
    // Each risk's record is written to text and stored as a plain value, which nests it one level
    // deeper; the whole distribution is nested in the same way below.
    distribution.Add(risks[r], byFc.WriteText());
  }
  record.Add(u"RBT_ANALYSIS_NONCUSTOMIZED_TL_OR_TE_DISTRIBUTION", distribution.WriteText());
  return record.WriteText().Str();
}

TEST_F(RequirementRbt, AnAnalysisSendsTheSetUpAndAppliesThePolicyToItsResult) {
  // Read in threes, these are the high, medium and low risk rows: {3, 0, 1}, {2, 5, 0} and {0, 4,
  // 7}. The last cell, 7, is read back at the end as level pair (3, 3).
  const LONG counts[9] = {3, 0, 1, 2, 5, 0, 0, 4, 7};
  const std::u16string result = ResultText(counts);
  // The reply has to be registered before AnalyzeAndSave sends its request. The lambda captures
  // the text by value, so it holds its own copy.
  gateway_.Handle(u"RBTAnalyzeAndSave",
                  [result](const gateway::GatewayRequest&) -> gateway::Reply { return gateway::Answer().Text(result); });
  store_.Update(u"REQ", 2, u"RQ_REQ_PATH", u"AAAAAB");
  requirements::CQvBaseReq* entity = Requirement(2);
  ASSERT_TRUE(entity);
  bool analyzed = true;
  ASSERT_EQ(entity->IsAnalyzed(analyzed), S_OK);
  EXPECT_FALSE(analyzed);
  // The 40 hours should reappear inside SETUP_DATA, which shows that the request carries the
  // changed set-up.
  ASSERT_EQ(entity->PutAvailableTimeInHours(40), S_OK);
  ASSERT_EQ(entity->AnalyzeAndSave(), S_OK);
  const std::vector<std::u16string> sent = Sent(u"RBTAnalyzeAndSave");
  ASSERT_EQ(sent.size(), 1u);
  CFrec request{CBstr(sent[0])};
  // The entries are checked by position as well as by name, so their order in the request is part
  // of what is expected. The record must be read before its entries can be looked up.
  ASSERT_EQ(request.ReadRecord(), 1);
  ASSERT_EQ(request.GetCount(), 3);
  EXPECT_EQ(request.GetNameAt(0).Str(), u"SETUP_DATA");
  EXPECT_EQ(request.GetNameAt(1).Str(), u"REQ_PATH");
  EXPECT_EQ(request.GetNameAt(2).Str(), u"REQ_ID");
  EXPECT_EQ(request.GetValueAt(1).Str(), u"AAAAAB");
  EXPECT_EQ(request.GetValueAt(2).Str(), u"2");
  EXPECT_EQ(EntryOf(request.GetValueAt(0).Str(), u"RBT_ANALYSIS_SETUP_AVAILABLE_TIME_IN_HOURS"), u"40");
  ASSERT_EQ(entity->IsAnalyzed(analyzed), S_OK);
  EXPECT_TRUE(analyzed);
  // The analyzed hours are the client's: counts times the policy's hours.
  CRBTAnalysisData policy;
  // This test leaves the policy of the requirement's set-up alone, so the project's policy is the
  // right source for the expected hours.
  ASSERT_EQ(requirements::ReadProjectPolicy(*rbt_->face, policy), S_OK);
  std::int64_t expected = 0;
  for (LONG r = 1; r <= 3; ++r) {
    for (LONG f = 1; f <= 3; ++f) {
      LONG effort = 0;
      ASSERT_EQ(policy.EffortFromPolicy(r, f, effort), S_OK);
      // Levels count from 1 and the array from 0, hence the two subtractions. For r = 2 and f = 2
      // the index is 1 * 3 + 1 = 4, so 5 requirements are multiplied by the effort of that cell.
      // The cast makes the product 64 bits wide before it is added.
      expected += static_cast<std::int64_t>(counts[(r - 1) * 3 + (f - 1)]) * effort;
    }
  }
  LONG hours = 0;
  ASSERT_EQ(entity->AnalysisResultValue(requirements::CRBTAnalysisResultData::kAnalyzedHours, hours), S_OK);
  EXPECT_EQ(hours, expected);
  // Unlike the analyzed hours, this value is expected back just as the server's text gave it, 12.
  ASSERT_EQ(entity->AnalysisResultValue(requirements::CRBTAnalysisResultData::kAggregatedRndHours, hours), S_OK);
  EXPECT_EQ(hours, 12);
  // Posted with the result and the day of the analysis.
  const std::u16string posted = EntryOf(Sent(u"PostReq").back(), u"NEW_VALUES");
  EXPECT_NE(EntryOf(posted, u"RQ_RBT_ANALYSIS_RESULT_DATA"), u"(none)");
  const std::u16string day = EntryOf(posted, u"RQ_RBT_LAST_ANALYSIS_DATE");
  // The date depends on the day of the run, so its shape is checked: ten characters with dashes at
  // indexes 4 and 7, as in 2001-02-03.
  ASSERT_EQ(day.size(), 10u);
  EXPECT_EQ(day[4], u'-');
  EXPECT_EQ(day[7], u'-');
  LONG count = 0;
  EXPECT_EQ(entity->AnalysisResultNonCustomized(3, 3, count), S_OK);
  EXPECT_EQ(count, 7);
  // Risk levels run from 1 to 3, so 4 is refused, and the 7 left in count by the previous call
  // must be replaced by the not-set value.
  EXPECT_TRUE(FAILED(entity->AnalysisResultNonCustomized(4, 1, count)));
  EXPECT_EQ(count, requirements::kResultNotSet);
}

TEST_F(RequirementRbt, AResultWithoutItsDistributionIsRefusedNamingIt) {
  CFrec partial;
  // The one value present is the very one asked for below, yet the read fails: a result lacking
  // its distribution is refused as a whole, and the out value is set to not set.
  partial.AddLong(u"RBT_ANALYSIS_COUNT_IGNORED_REQS", 1);
  store_.Update(u"REQ", 4, u"RQ_RBT_ANALYSIS_RESULT_DATA", partial.WriteText().Str());
  requirements::CQvBaseReq* entity = Requirement(4);
  ASSERT_TRUE(entity);
  LONG value = 0;
  EXPECT_EQ(entity->AnalysisResultValue(requirements::CRBTAnalysisResultData::kIgnoredCount, value), ReqError(5000));
  EXPECT_EQ(value, requirements::kResultNotSet);
}

TEST_F(RequirementRbt, ThePolicyOfTheSetUpStartsAsTheProjectsAndItsPutsAreKept) {
  requirements::CQvBaseReq* entity = Requirement(2);
  ASSERT_TRUE(entity);
  CComPtr<IBaseField> item = Item(2);
  LONG level = 0;
  LONG project = 0;
  ASSERT_EQ(entity->GetTestingPolicyMatrix(1, 2, level), S_OK);
  ASSERT_EQ(rbt_->face->get_TestingPolicyMatrix(1, 2, &project), S_OK);
  EXPECT_EQ(level, project);
  // The three puts form a chain: cell (1, 2) names testing level 4, FC level 2 has an effort of 40
  // hours, and testing level 4 takes 25 percent of it. The hours read below need all three: 40 *
  // 25 / 100 = 10.
  ASSERT_EQ(entity->PutTestingPolicyMatrix(1, 2, 4), S_OK);
  ASSERT_EQ(entity->PutTestingEffortForFCLevel(2, 40), S_OK);
  ASSERT_EQ(entity->PutTestingLevelPercentage(4, 25), S_OK);
  // Read back from the column's text: 40 h at 25 %.
  LONG hours = 0;
  ASSERT_EQ(entity->TestingEffortInHoursFromPolicyMatrix(1, 2, hours), S_OK);
  EXPECT_EQ(hours, 10);
  EXPECT_NE(EntryOf(Read(item.get(), u"RQ_RBT_ANALYSIS_SETUP_DATA"), u"RBT_ANALYSIS_SETUP_POLICY"), u"(none)");
  // A level outside the matrix is refused.
  EXPECT_TRUE(FAILED(entity->PutTestingPolicyMatrix(4, 1, 1)));
  // The analysis parent: none, then the requirement named.
  CComPtr<IDispatch> parent;
  // Having no analysis parent is a success with a null pointer, not a failure, so callers must
  // test the pointer too.
  ASSERT_EQ(entity->ParentRequirementForRBTAnalysis(&parent), S_OK);
  EXPECT_FALSE(parent);
  store_.Update(u"REQ", 4, u"RQ_RBT_ANALYSIS_PARENT_REQ_ID", u"1");
  requirements::CQvBaseReq* child = Requirement(4);
  ASSERT_TRUE(child);
  // parent is still empty from the first call, so passing its address again loses no reference.
  ASSERT_EQ(child->ParentRequirementForRBTAnalysis(&parent), S_OK);
  ASSERT_TRUE(parent);
  CComPtr<IBaseField> named;
  ASSERT_EQ(parent->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&named)), S_OK);
  EXPECT_EQ(Read(named.get(), u"RQ_REQ_NAME"), u"Folder A");
}

TEST_F(RequirementRbt, ASetUpThatCannotBeReadFailsApplyingThePolicy) {
  const LONG counts[9] = {3, 0, 1, 2, 5, 0, 0, 4, 7};
  // The result is complete and readable, so the failure expected at the end can be put down to the
  // set-up alone.
  store_.Update(u"REQ", 2, u"RQ_RBT_ANALYSIS_RESULT_DATA", ResultText(counts));
  // A set-up without its policy cannot be read.
  CFrec setUp;
  setUp.AddLong(u"RBT_ANALYSIS_SETUP_AVAILABLE_TIME_IN_HOURS", 40);
  store_.Update(u"REQ", 2, u"RQ_RBT_ANALYSIS_SETUP_DATA", setUp.WriteText().Str());
  requirements::CQvBaseReq* entity = Requirement(2);
  ASSERT_TRUE(entity);
  bool analyzed = false;
  ASSERT_EQ(entity->IsAnalyzed(analyzed), S_OK);
  // The requirement must count as analyzed first; otherwise the failure below would say nothing
  // about the unreadable set-up.
  ASSERT_TRUE(analyzed);
  EXPECT_TRUE(FAILED(entity->ApplyPolicyOnResultMatrix(analyzed)));
}

// A requirement column in memory whose writes can be refused.
class [[gnu::visibility("hidden")]] RefusingOwner final : public requirements::IFrecFieldOwner {
 public:
  // Sharing ownership of the set-up keeps the customization handed out by CustomizationRbt alive
  // as long as this owner.
  explicit RefusingOwner(std::shared_ptr<RbtSetUp> rbt) : rbt_(std::move(rbt)) {}
  // The column name is ignored here and in WriteColumn: one text stands for whichever column is
  // asked for.
  HRESULT ReadColumn(const CBstr&, CBstr& out) override {
    out = text;
    return S_OK;
  }
  HRESULT WriteColumn(const CBstr&, const CBstr& in) override {
    // The refusal comes before the assignment, so text keeps the last accepted value.
    if (refuse) return E_ACCESSDENIED;
    text = in;
    return S_OK;
  }
  void SetColumnAsLoaded(const CBstr&, const CBstr&) override {}
  HRESULT CustomizationRbt(CComPtr<ICustomizationRBT2>& rbt) override {
    rbt = rbt_->face;
    return S_OK;
  }
  CBstr text;
  bool refuse = false;

 private:
  std::shared_ptr<RbtSetUp> rbt_;
};

TEST_F(RequirementRbt, AnAnswerWhoseSaveIsRefusedIsNotKeptForALaterSave) {
  RefusingOwner owner(rbt_);
  requirements::CRBTAssessmentData assessment(owner);
  // PutAnswer saves at once through WriteColumn, so the column's text already holds this answer
  // when it is copied as the baseline.
  ASSERT_EQ(assessment.PutAnswer(requirements::kBusinessImpact, 1, 1), S_OK);
  const CBstr saved = owner.text;
  // Refused both as a new answer and as a removal.
  owner.refuse = true;
  EXPECT_EQ(assessment.PutAnswer(requirements::kFailureProbability, 2, 3), E_ACCESSDENIED);
  // An answer of -1 removes the stored one, so this tries the opposite change from the line above.
  EXPECT_EQ(assessment.PutAnswer(requirements::kBusinessImpact, 1, -1), E_ACCESSDENIED);
  owner.refuse = false;
  // Save writes what the assessment holds in memory. Had either refused change stayed there, the
  // text would now differ from the baseline.
  ASSERT_EQ(assessment.Save(), S_OK);
  EXPECT_EQ(owner.text.Str(), saved.Str());
}

}  // namespace
}  // namespace qv::testing
