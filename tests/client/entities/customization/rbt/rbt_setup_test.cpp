// The set-up's own members: levels from answer weights, translations,
// argument checks and the updated flag.
#include <gtest/gtest.h>

#include <functional>

#include "client/entities/requirements/rbt_records/rbt_levels.h"
#include "platform/text/utf.h"
#include "tests/client/entities/customization/rbt/rbt_fixture.h"

namespace {

using qv::testing::Arg;
using qv::testing::Error;
using qv::testing::ProductErrorOf;
using qv::testing::RbtSetUp;

TEST(RbtSetUp, AFreshSetUpIsUnchangedAndItsThresholdsAreNotSet) {
  RbtSetUp setUp;
  EXPECT_FALSE(setUp.Updated());
  LONG level = 0;
  // Both thresholds hold the not-set value, which every weight from it up
  // reaches.
  for (const LONG weight : {qv::rbt::kNotSet, LONG{0}, LONG{1000}}) {
    EXPECT_EQ(setUp.face->CalcBILevelByAnswersWeight(weight, &level), S_OK);
    EXPECT_EQ(level, 1) << weight;
  }
  // One below the not-set value misses both thresholds and falls through to level 3. Level 2
  // cannot come out here, since its threshold equals that of level 1, which wins when both are
  // reached.
  EXPECT_EQ(setUp.face->CalcBILevelByAnswersWeight(qv::rbt::kNotSet - 1, &level), S_OK);
  EXPECT_EQ(level, 3);
  EXPECT_EQ(setUp.face->CalcFCLevelByAnswersWeight(0, nullptr), E_POINTER);
  EXPECT_TRUE(setUp.Changes().IsEmpty());
}

TEST(RbtSetUp, LevelsComeFromTheTwoUpperThresholds) {
  RbtSetUp setUp;
  // Three different scales come from one row: Business Criticality gets 10, 5, 0, Failure
  // Probability the doubles 20, 10, 0, and Functional Complexity 11, 6, 1. A member reading
  // another criterion's thresholds would then give a wrong level for some weight.
  const LONG thresholds[] = {10, 5, 0};
  for (LONG level = 1; level <= 3; ++level) {
    ASSERT_EQ(setUp.face->put_BILevelRiskLowerThreshold(level, thresholds[level - 1]), S_OK);
    ASSERT_EQ(setUp.face->put_FPLevelRiskLowerThreshold(level, thresholds[level - 1] * 2), S_OK);
    ASSERT_EQ(setUp.face->put_FCLevelRiskLowerThreshold(level, thresholds[level - 1] + 1), S_OK);
  }
  struct Case {
    LONG weight, bi, fp, fc;
  };
  // The threshold of the lowest level plays no part.
  const Case cases[] = {{20, 1, 1, 1}, {11, 1, 2, 1}, {10, 1, 2, 2}, {9, 2, 3, 2}, {5, 2, 3, 3},
                        {4, 3, 3, 3},  {-3, 3, 3, 3}};
  // A weight equal to a threshold reaches it. Weight 10 meets 10 for Business Criticality and
  // gives level 1; it is below 20 but meets 10 for Failure Probability, and below 11 but above 6
  // for Functional Complexity, so both give level 2. Weight -3 is under even the lowest threshold
  // and still gives level 3.
  for (const Case& c : cases) {
    LONG bi = 0, fp = 0, fc = 0;
    EXPECT_EQ(setUp.face->CalcBILevelByAnswersWeight(c.weight, &bi), S_OK);
    EXPECT_EQ(setUp.face->CalcFPLevelByAnswersWeight(c.weight, &fp), S_OK);
    EXPECT_EQ(setUp.face->CalcFCLevelByAnswersWeight(c.weight, &fc), S_OK);
    EXPECT_EQ(std::make_tuple(bi, fp, fc), std::make_tuple(c.bi, c.fp, c.fc)) << c.weight;
  }
}

TEST(RbtSetUp, TranslatesLevelsBothWays) {
  RbtSetUp setUp;
  struct Case {
    HRESULT (ICustomizationRBT2::*translate)(LONG, BSTR*);
    LONG level;
    const char16_t* text;
  };
  // Testing levels run from 1 to 4, one more than the criteria have, and their text joins the
  // number and a name. Business Criticality is written with letters, the other two with digits.
  const Case cases[] = {
      {&ICustomizationRBT2::TranslateTestingLevel, 1, u"1-Full"},
      {&ICustomizationRBT2::TranslateTestingLevel, 3, u"3-Basic"},
      {&ICustomizationRBT2::TranslateTestingLevel, 4, u"4-None"},
      {&ICustomizationRBT2::TranslateBILevel, 2, u"B"},
      {&ICustomizationRBT2::TranslateFPLevel, 3, u"3"},
      {&ICustomizationRBT2::TranslateFCLevel, 1, u"1"},
  };
  for (const Case& c : cases) {
    Arg text;
    EXPECT_EQ((setUp.face.get()->*c.translate)(c.level, text.Out()), S_OK);
    EXPECT_EQ(text.Str(), c.text);
  }
  struct Back {
    HRESULT (ICustomizationRBT2::*translate)(BSTR, LONG*);
    const char16_t* name;
    LONG level;
  };
  // The names are matched without regard to case: the small c gives 3, just as the capital A gives
  // 1.
  const Back back[] = {{&ICustomizationRBT2::TranslateBILevelDBNameToEnum, u"c", 3},
                       {&ICustomizationRBT2::TranslateBILevelDBNameToEnum, u"A", 1},
                       {&ICustomizationRBT2::TranslateFPLevelDBNameToEnum, u"3", 3}};
  for (const Back& b : back) {
    LONG level = 0;
    EXPECT_EQ((setUp.face.get()->*b.translate)(Arg(b.name), &level), S_OK);
    EXPECT_EQ(level, b.level) << qv::text::Utf16ToUtf8(b.name);
  }
}

TEST(RbtSetUp, ArgumentsOutOfRangeAreRefusedAndNothingIsStoredOrMarked) {
  const std::u16string bi = u"The specified Business Criticality level does not exist.";
  const std::u16string fp = u"The specified Failure Probability level does not exist.";
  const std::u16string testing = u"The specified testing level does not exist.";
  const std::u16string fc = u"The specified Functional Complexity level does not exist.";
  struct Case {
    const char* what;
    std::function<HRESULT(ICustomizationRBT2&)> call;
    std::u16string message;
  };
  // The lambdas below hold references to these two, so they are declared ahead of the table and
  // live as long as it does. The text is handed to several calls in turn and must still be null
  // after each, which shows that a refused call writes no string.
  LONG out = 0;
  Arg text;
  // The levels in the rows lie just past an end of their range: 0 or 4 for the criteria, 0 or 5
  // for testing levels. The matrices are tried on both indices, such as 0,1 and 1,4, so that
  // checking the first alone would not be enough.
  const Case cases[] = {
      {"TestingPolicyMatrix 0,1", [&](auto& r) { return r.put_TestingPolicyMatrix(0, 1, 1); }, bi},
      {"TestingPolicyMatrix 1,4", [&](auto& r) { return r.get_TestingPolicyMatrix(1, 4, &out); }, bi},
      {"RiskCalculationMatrix 4,1", [&](auto& r) { return r.put_RiskCalculationMatrix(4, 1, 1); }, bi},
      {"RiskCalculationMatrix 1,0", [&](auto& r) { return r.get_RiskCalculationMatrix(1, 0, &out); }, bi},
      {"BILevelRiskLowerThreshold 0", [&](auto& r) { return r.put_BILevelRiskLowerThreshold(0, 1); }, bi},
      {"TranslateBILevel 4", [&](auto& r) { return r.TranslateBILevel(4, text.Out()); }, bi},
      {"TranslateFPLevel 0", [&](auto& r) { return r.TranslateFPLevel(0, text.Out()); }, bi},
      {"TranslateBILevelDBNameToEnum D", [&](auto& r) { return r.TranslateBILevelDBNameToEnum(Arg(u"D"), &out); }, bi},
      {"TranslateFPLevelDBNameToEnum 4", [&](auto& r) { return r.TranslateFPLevelDBNameToEnum(Arg(u"4"), &out); }, bi},
      {"FPLevelRiskLowerThreshold 4", [&](auto& r) { return r.put_FPLevelRiskLowerThreshold(4, 1); }, fp},
      {"TestingEffortForFCLevel 4", [&](auto& r) { return r.put_TestingEffortForFCLevel(4, 1); }, fp},
      {"TestingLevelPercentage 5", [&](auto& r) { return r.put_TestingLevelPercentage(5, 1); }, testing},
      {"TranslateTestingLevel 0", [&](auto& r) { return r.TranslateTestingLevel(0, text.Out()); }, testing},
      {"FCLevelRiskLowerThreshold 0", [&](auto& r) { return r.get_FCLevelRiskLowerThreshold(0, &out); }, fc},
      {"TranslateFCLevel 4", [&](auto& r) { return r.TranslateFCLevel(4, text.Out()); }, fc},
  };
  for (const Case& c : cases) {
    RbtSetUp setUp;
    out = 99;
    EXPECT_EQ(ProductErrorOf(c.call(*setUp.face)), Error(5100, c.message)) << c.what;
    EXPECT_TRUE(text.IsNull()) << c.what;
    EXPECT_FALSE(setUp.Updated()) << c.what;
  }
}

TEST(RbtSetUp, EveryPutMarksTheSetUpUpdated) {
  struct Case {
    const char* what;
    // The function takes the whole fixture and not just the interface, because the deletion row
    // also has to clear the updated flag through rbt.
    std::function<HRESULT(RbtSetUp&)> put;
  };
  const Case cases[] = {
      {"TestingPolicyMatrix", [](RbtSetUp& s) { return s.face->put_TestingPolicyMatrix(3, 3, 4); }},
      {"TestingLevelPercentage", [](RbtSetUp& s) { return s.face->put_TestingLevelPercentage(4, 0); }},
      {"TestingEffortForFCLevel", [](RbtSetUp& s) { return s.face->put_TestingEffortForFCLevel(2, 16); }},
      {"BILevelRiskLowerThreshold", [](RbtSetUp& s) { return s.face->put_BILevelRiskLowerThreshold(3, 0); }},
      {"FPLevelRiskLowerThreshold", [](RbtSetUp& s) { return s.face->put_FPLevelRiskLowerThreshold(1, 8); }},
      {"FCLevelRiskLowerThreshold", [](RbtSetUp& s) { return s.face->put_FCLevelRiskLowerThreshold(2, 3); }},
      {"RiskCalculationMatrix", [](RbtSetUp& s) { return s.face->put_RiskCalculationMatrix(2, 2, 2); }},
      {"DisplayedTimeUnits", [](RbtSetUp& s) { return s.face->put_DisplayedTimeUnits(Arg(u"Days")); }},
      {"AddFCQuestion",
       [](RbtSetUp& s) {
         CComPtr<IDispatch> question;
         return s.face->AddFCQuestion(&question);
       }},
      {"DeleteBIQuestion",
       [](RbtSetUp& s) {
         CComPtr<IDispatch> question;
         s.face->AddBIQuestion(&question);
         // Adding a question marks the set-up as well. The mark is taken off here, or the row
         // would pass even if the deletion never set it.
         s.rbt->SetUpdated(VARIANT_FALSE);
         LONG id = 0;
         qv::testing::As<ICustomizationRBTQuestion>(question.get())->get_ID(&id);
         return s.face->DeleteBIQuestion(id);
       }},
  };
  for (const Case& c : cases) {
    RbtSetUp setUp;
    EXPECT_EQ(c.put(setUp), S_OK) << c.what;
    EXPECT_TRUE(setUp.Updated()) << c.what;
  }
}

TEST(RbtSetUp, EffortByFailureProbabilityIsNotImplemented) {
  RbtSetUp setUp;
  // The 7 would still be there if the getter returned without writing; it fails and yet sets its
  // result to 0.
  LONG hours = 7;
  EXPECT_EQ(setUp.face->get_FPLevelTestingEffortInHours(1, &hours), E_NOTIMPL);
  EXPECT_EQ(hours, 0);
  // Refused even for level 1, which the other level members accept, and without marking the
  // set-up, unlike the puts in the table above.
  EXPECT_EQ(setUp.face->put_FPLevelTestingEffortInHours(1, 5), E_NOTIMPL);
  EXPECT_FALSE(setUp.Updated());
}

TEST(RbtSetUp, ValuesPutAreReadBack) {
  RbtSetUp setUp;
  ASSERT_EQ(setUp.face->put_TestingPolicyMatrix(2, 3, 4), S_OK);
  ASSERT_EQ(setUp.face->put_RiskCalculationMatrix(3, 1, 2), S_OK);
  ASSERT_EQ(setUp.face->put_TestingLevelPercentage(2, 60), S_OK);
  ASSERT_EQ(setUp.face->put_TestingEffortForFCLevel(3, 12), S_OK);
  // The units are free text here, a space included, and come back unchanged.
  ASSERT_EQ(setUp.face->put_DisplayedTimeUnits(Arg(u"Person days")), S_OK);
  // One variable serves all four reads. The expected values 4, 2, 60 and 12 differ from each other
  // and from the starting 0, so a getter that wrote nothing would be caught by the value left from
  // the read before.
  LONG value = 0;
  EXPECT_EQ(setUp.face->get_TestingPolicyMatrix(2, 3, &value), S_OK);
  EXPECT_EQ(value, 4);
  EXPECT_EQ(setUp.face->get_RiskCalculationMatrix(3, 1, &value), S_OK);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(setUp.face->get_TestingLevelPercentage(2, &value), S_OK);
  EXPECT_EQ(value, 60);
  EXPECT_EQ(setUp.face->get_TestingEffortForFCLevel(3, &value), S_OK);
  EXPECT_EQ(value, 12);
  Arg units;
  EXPECT_EQ(setUp.face->get_DisplayedTimeUnits(units.Out()), S_OK);
  EXPECT_EQ(units.Str(), u"Person days");
}

}  // namespace
