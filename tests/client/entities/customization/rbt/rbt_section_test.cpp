// The set-up's section text both ways, and the validation every commit
// runs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/entities/requirements/rbt_records/rbt_levels.h"
#include "platform/text/utf.h"
#include "tests/client/entities/customization/rbt/rbt_fixture.h"

namespace {

using qv::testing::Arg;
using qv::testing::As;
using qv::testing::Error;
using qv::testing::IdsOf;
using qv::testing::ProductErrorOf;
using qv::testing::RbtSection;
using qv::testing::RbtSetUp;

// Collects the nine thresholds level by level, with Business Criticality, Failure Probability and
// Functional Complexity in turn inside each level, so one vector comparison covers them all. In
// {10, 8, 6, 5, 4, 3, 0, 0, 0} level 1 has 10, 8 and 6, level 2 has 5, 4 and 3, and level 3 has
// zeros. The getters' results are not looked at here.
std::vector<LONG> Thresholds(ICustomizationRBT2& rbt) {
  std::vector<LONG> values;
  for (LONG level = 1; level <= 3; ++level) {
    LONG bi = 0, fp = 0, fc = 0;
    rbt.get_BILevelRiskLowerThreshold(level, &bi);
    rbt.get_FPLevelRiskLowerThreshold(level, &fp);
    rbt.get_FCLevelRiskLowerThreshold(level, &fc);
    values.insert(values.end(), {bi, fp, fc});
  }
  return values;
}

// The names of a record's entries, in order.
std::vector<std::u16string> NamesOf(const CBstr& text) {
  CFrec record(text);
  std::vector<std::u16string> names;
  if (record.ReadRecord() != 1) return names;
  for (int i = 0; i < record.GetCount(); ++i) names.push_back(record.GetNameAt(i).Str());
  return names;
}

TEST(RbtSection, LoadsTheServersText) {
  RbtSetUp setUp;
  ASSERT_EQ(setUp.Load(RbtSection()), S_OK);
  EXPECT_EQ(setUp.rbt->Digest().Str(), u"rbt-1");
  EXPECT_FALSE(setUp.Updated());
  EXPECT_EQ(Thresholds(*setUp.face), (std::vector<LONG>{10, 8, 6, 5, 4, 3, 0, 0, 0}));
  LONG value = 0;
  EXPECT_EQ(setUp.face->get_TestingPolicyMatrix(3, 2, &value), S_OK);
  EXPECT_EQ(value, 4);
  EXPECT_EQ(setUp.face->get_TestingLevelPercentage(3, &value), S_OK);
  EXPECT_EQ(value, 25);
  EXPECT_EQ(setUp.face->get_TestingEffortForFCLevel(1, &value), S_OK);
  EXPECT_EQ(value, 40);
  EXPECT_EQ(setUp.face->get_RiskCalculationMatrix(2, 3, &value), S_OK);
  EXPECT_EQ(value, 3);
  Arg units;
  EXPECT_EQ(setUp.face->get_DisplayedTimeUnits(units.Out()), S_OK);
  EXPECT_EQ(units.Str(), u"Hours");
  CComPtr<IDispatch> question;
  ASSERT_EQ(setUp.face->get_BIQuestionByID(1, &question), S_OK);
  Arg text;
  EXPECT_EQ(As<ICustomizationRBTQuestion>(question.get())->get_QuestionDescription(text.Out()), S_OK);
  EXPECT_EQ(text.Str(), u"Loss if it fails");
  CComPtr<IList> answers;
  ASSERT_EQ(As<ICustomizationRBTQuestion>(question.get())->get_Answers(&answers), S_OK);
  EXPECT_EQ(IdsOf<ICustomizationRBTAnswer>(answers.get()), (std::vector<LONG>{1, 2}));
}

TEST(RbtSection, LoadsKeepWhatWasReadBeforeAFailure) {
  // No questions and answers: the set-up, the thresholds and the time units
  // are read; no question is.
  RbtSetUp setUp;
  // The omitted key is left out of the text, and the loader meets the gap only after the set-up
  // record. The values checked below are therefore those of the default section: a failed load
  // does not roll back what it has already read.
  RbtSection noQuestions;
  noQuestions.omit = u"RBT_Q_AND_A";
  EXPECT_EQ(ProductErrorOf(setUp.Load(noQuestions)),
            Error(5000, u"Frec is missing a must attribute <RBT_Q_AND_A>"));
  EXPECT_EQ(Thresholds(*setUp.face), (std::vector<LONG>{10, 8, 6, 5, 4, 3, 0, 0, 0}));
  LONG value = 0;
  EXPECT_EQ(setUp.face->get_RiskCalculationMatrix(1, 1, &value), S_OK);
  EXPECT_EQ(value, 1);
  CComPtr<IList> questions;
  ASSERT_EQ(setUp.face->get_BIQuestions(&questions), S_OK);
  EXPECT_TRUE(IdsOf<ICustomizationRBTQuestion>(questions.get()).empty());

  // Each record it cannot do without, in the order it looks for them.
  for (const char16_t* key : {u"DATA", u"RBT_SETUP", u"RBT_POLICY_DATA", u"RBT_RISK_MAPPING_DATA", u"RBT_THRESH_DATA",
                              u"RBT_DISPLAY_TIMEUNITS_DATA", u"RBT_FP_LOW_THRESHOLD", u"RBT_BI_LOW_THRESHOLD",
                              u"RBT_FC_LOW_THRESHOLD"}) {
    RbtSection missing;
    missing.omit = key;
    RbtSetUp other;
    EXPECT_EQ(ProductErrorOf(other.Load(missing)),
              Error(5000, u"Frec is missing a must attribute <" + std::u16string(key) + u">"))
        << qv::text::Utf16ToUtf8(key);
  }

  // A level name in lower case; a reload after edits drops them.
  RbtSetUp lower;
  // The edit gives the failing load something to drop. Afterwards level 1 reads as not set,
  // neither the edited 99 nor the text's 10: the load clears the values first, and the bad policy
  // cell stops it before the thresholds are read.
  ASSERT_EQ(lower.face->put_BILevelRiskLowerThreshold(1, 99), S_OK);
  RbtSection badLevel;
  badLevel.policy.cells[0] = u"rbt_tl_full";
  EXPECT_EQ(ProductErrorOf(lower.Load(badLevel)), Error(5100, u"The specified testing level does not exist."));
  // The put had marked the set-up; a load takes the mark away even when it ends in an error.
  EXPECT_FALSE(lower.Updated());
  EXPECT_EQ(lower.face->get_BILevelRiskLowerThreshold(1, &value), S_OK);
  EXPECT_EQ(value, qv::rbt::kNotSet);

  // A text that holds no record leaves the set-up cleared.
  EXPECT_EQ(ProductErrorOf(setUp.section->LoadFromSection(CBstr(u"not a record"))),
            Error(5000, u"Unexpected empty parameter."));
  // This set-up still held 10 from the partial load at the top of the test, so the not-set value
  // shows that the old values are cleared even when the text is refused.
  EXPECT_EQ(setUp.face->get_BILevelRiskLowerThreshold(1, &value), S_OK);
  EXPECT_EQ(value, qv::rbt::kNotSet);
}

TEST(RbtSection, QuestionListsSayTheCriterionAndTheFirstOfAnIdStays) {
  RbtSetUp setUp;
  RbtSection text;
  // Both rows have ID 5. The list then shows the ID once and the lookup by ID finds the text
  // "first", so a later row neither replaces nor joins the earlier one.
  text.biQuestions = {{5, u"first", 1, 1, {{1, u"x", 1}}}, {5, u"second", 2, 1, {{1, u"x", 1}}}};
  // Listed as Failure Probability, its record says Business Criticality.
  text.fpQuestions = {{6, u"odd kind", 1, 1, {{1, u"x", 1}}}};
  ASSERT_EQ(setUp.Load(text), S_OK);
  CComPtr<IList> questions;
  ASSERT_EQ(setUp.face->get_BIQuestions(&questions), S_OK);
  EXPECT_EQ(IdsOf<ICustomizationRBTQuestion>(questions.get()), (std::vector<LONG>{5}));
  CComPtr<IDispatch> question;
  ASSERT_EQ(setUp.face->get_BIQuestionByID(5, &question), S_OK);
  Arg name;
  EXPECT_EQ(As<ICustomizationRBTQuestion>(question.get())->get_QuestionText(name.Out()), S_OK);
  EXPECT_EQ(name.Str(), u"first");
  question.Release();
  EXPECT_EQ(setUp.face->get_FPQuestionByID(6, &question), S_OK);
  // The lookup found question 6 among the Failure Probability questions, while its kind stays the
  // 1 from its record: the list decides where a question belongs, and the record's kind is kept as
  // read. The cast reaches the implementing class, where RiskKind is read.
  EXPECT_EQ(static_cast<CCustomizationRBTQuestion*>(As<ICustomizationRBTQuestion>(question.get()).get())->RiskKind(),
            1);
}

TEST(RbtSection, ChangeTextIsEmptyUntilSomethingChangesThenTheWholeSetUp) {
  RbtSetUp setUp;
  ASSERT_EQ(setUp.Load(RbtSection()), S_OK);
  EXPECT_TRUE(setUp.Changes().IsEmpty());
  ASSERT_EQ(setUp.face->put_DisplayedTimeUnits(Arg(u"Days")), S_OK);
  const CBstr changes = setUp.Changes();
  EXPECT_EQ(NamesOf(changes), (std::vector<std::u16string>{u"RBT_SETUP", u"RBT_Q_AND_A"}));
  CFrec data(changes);
  ASSERT_EQ(data.ReadRecord(), 1);
  EXPECT_EQ(NamesOf(data.Get(u"RBT_SETUP")), (std::vector<std::u16string>{u"RBT_POLICY_DATA", u"RBT_RISK_MAPPING_DATA",
                                                                         u"RBT_THRESH_DATA",
                                                                         u"RBT_DISPLAY_TIMEUNITS_DATA"}));
  EXPECT_EQ(NamesOf(data.Get(u"RBT_Q_AND_A")),
            (std::vector<std::u16string>{u"RBT_FP_QUESTIONS_LIST", u"RBT_FC_QUESTIONS_LIST",
                                         u"RBT_BI_QUESTIONS_LIST"}));
  CFrec setup(data.Get(u"RBT_SETUP"));
  ASSERT_EQ(setup.ReadRecord(), 1);
  EXPECT_EQ(NamesOf(setup.Get(u"RBT_THRESH_DATA")),
            (std::vector<std::u16string>{u"RBT_FP_LOW_THRESHOLD", u"RBT_FC_LOW_THRESHOLD", u"RBT_BI_LOW_THRESHOLD"}));
  // The server's own texts come back as the server wrote them.
  const RbtSection server;
  EXPECT_EQ(setup.Get(u"RBT_POLICY_DATA").Str(), server.policy.Text());
  EXPECT_EQ(setup.Get(u"RBT_RISK_MAPPING_DATA").Str(), server.mapping.Text());
  CFrec lists(data.Get(u"RBT_Q_AND_A"));
  ASSERT_EQ(lists.ReadRecord(), 1);
  EXPECT_EQ(lists.Get(u"RBT_BI_QUESTIONS_LIST").Str(), RbtSection::QuestionList(server.biQuestions));
  EXPECT_EQ(lists.Get(u"RBT_FC_QUESTIONS_LIST").Str(), RbtSection::QuestionList(server.fcQuestions));

  // Loaded again, the text gives the same set-up.
  RbtSetUp again;
  CFrec section;
  section.Add(u"DIGEST", u"rbt-2");
  section.Add(u"DATA", changes);
  ASSERT_EQ(again.section->LoadFromSection(section.WriteText()), S_OK);
  // A fresh load has no changes to report, so the units are put once more to get a text. They are
  // already Days by then; putting an equal value still marks the set-up.
  ASSERT_EQ(again.face->put_DisplayedTimeUnits(Arg(u"Days")), S_OK);
  EXPECT_EQ(again.Changes().Str(), changes.Str());
}

TEST(RbtSection, APolicyCellNotSetFailsTheChangeTextOnceChanged) {
  RbtSetUp setUp;
  // No level has been put in the policy cells, but an unchanged set-up with no questions passes
  // validation and writes nothing, so the gap does not matter yet.
  EXPECT_TRUE(setUp.Changes().IsEmpty());
  // The threshold has nothing to do with the policy; it only marks the set-up, and the text is
  // then written whole, policy cells included.
  ASSERT_EQ(setUp.face->put_BILevelRiskLowerThreshold(1, 3), S_OK);
  // The old content shows that a failed call empties its argument and does not leave a stale or
  // half-written text.
  CBstr changes(u"left");
  EXPECT_EQ(ProductErrorOf(setUp.section->GetChanges(changes)),
            Error(5100, u"The specified testing level does not exist."));
  EXPECT_TRUE(changes.IsEmpty());
}

TEST(RbtSection, ValidationNamesTheQuestionThatBlocksTheCommit) {
  const RbtSection valid;
  struct Case {
    const char* what;
    std::vector<qv::testing::RbtQuestionRow> bi, fp, fc;
    unsigned code;
    std::u16string message;
  };
  // The rows fix the order of the checks. Missing answers come ahead of duplicates, even across
  // lists: a Functional Complexity question with no answers is reported before a Business
  // Criticality one with both Yes and yes. Where both have none, Failure Probability comes ahead
  // of Business Criticality. Lists taken from the valid section add no second cause.
  const Case cases[] = {
      {"an FC question without answers", valid.biQuestions, valid.fpQuestions, {{9, u"q", 1, 3, {}}}, 1680,
       u"The Functional Complexity criterion \"q\" has not been assigned any values."},
      {"FP before BI", {{1, u"bi", 1, 1, {}}}, {{2, u"fp", 1, 2, {}}}, valid.fcQuestions, 1680,
       u"The Failure Probability criterion \"fp\" has not been assigned any values."},
      {"no answers before duplicates", {{1, u"dup", 1, 1, {{1, u"Yes", 1}, {2, u"yes", 0}}}}, valid.fpQuestions,
       {{3, u"none", 1, 3, {}}}, 1680,
       u"The Functional Complexity criterion \"none\" has not been assigned any values."},
      {"answers differing in case only", {{1, u"dup", 1, 1, {{1, u"Yes", 1}, {2, u"yes", 0}}}}, valid.fpQuestions,
       valid.fcQuestions, 1681, u"The Business Criticality criterion \"dup\" has duplicate values."},
      // Named by the list it is in, whatever kind its record claims.
      {"a kind the server got wrong", valid.biQuestions, {{4, u"odd", 1, 7, {}}}, valid.fcQuestions, 1680,
       u"The Failure Probability criterion \"odd\" has not been assigned any values."},
  };
  for (const Case& c : cases) {
    RbtSetUp setUp;
    RbtSection text;
    text.biQuestions = c.bi;
    text.fpQuestions = c.fp;
    text.fcQuestions = c.fc;
    ASSERT_EQ(setUp.Load(text), S_OK) << c.what;
    // Starting from the opposite value proves that Validate writes the result even when it returns
    // an error.
    VARIANT_BOOL ok = VARIANT_TRUE;
    EXPECT_EQ(ProductErrorOf(setUp.rbt->Validate(&ok)), Error(c.code, c.message)) << c.what;
    EXPECT_EQ(ok, VARIANT_FALSE) << c.what;
    // The commit's call fails the same way, changed or not.
    CBstr changes;
    // Nothing has been edited yet, so without validation this call would succeed with an empty
    // text; the error shows that validation does not depend on the updated flag.
    EXPECT_EQ(ProductErrorOf(setUp.section->GetChanges(changes)), Error(c.code, c.message)) << c.what;
    ASSERT_EQ(setUp.face->put_DisplayedTimeUnits(Arg(u"Days")), S_OK);
    EXPECT_EQ(ProductErrorOf(setUp.section->GetChanges(changes)), Error(c.code, c.message)) << c.what;
  }
  RbtSetUp setUp;
  ASSERT_EQ(setUp.Load(valid), S_OK);
  VARIANT_BOOL ok = VARIANT_FALSE;
  EXPECT_EQ(setUp.rbt->Validate(&ok), S_OK);
  EXPECT_EQ(ok, VARIANT_TRUE);
}

TEST(RbtSection, PolicyDataIsTheTestingPolicyText) {
  RbtSetUp setUp;
  CBstr policy;
  // A fresh set-up has no testing levels to write, so the policy text fails with the same error as
  // the change text.
  EXPECT_EQ(ProductErrorOf(setUp.rbt->GetPolicyData(policy)),
            Error(5100, u"The specified testing level does not exist."));
  ASSERT_EQ(setUp.Load(RbtSection()), S_OK);
  // No edit is needed for this text, unlike the change text, which stays empty until something is
  // put.
  ASSERT_EQ(setUp.rbt->GetPolicyData(policy), S_OK);
  EXPECT_EQ(policy.Str(), RbtSection().policy.Text());
}

}  // namespace
