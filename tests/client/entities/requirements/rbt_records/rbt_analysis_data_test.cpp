// The testing policy: its accessors, its text both ways and the effort it
// gives a requirement.
#include <gtest/gtest.h>

#include <limits>

#include "client/entities/requirements/rbt_records/rbt_analysis_data.h"
#include "client/entities/requirements/rbt_records/rbt_levels.h"
#include "tests/gateway/customization/rbt_texts.h"
#include "platform/text/utf.h"
#include "tests/client/support/thread_error.h"

namespace {

using qv::testing::PolicyText;
using qv::testing::ProductErrorOf;

// Product error code expected with each refused level. ProductErrorOf pairs the code with its
// message, so both are compared; a missing record key carries 5000 instead.
constexpr unsigned kInvalidParam = 5100;

// Only the indexes are checked, not the values: 77 is no testing level, yet a cell takes it.
// Matrix indexes run from 1 to 3, so 0 and 4 are the nearest refused values.
TEST(RbtAnalysisData, AccessorsCheckTheirLevelsOnly) {
  struct Case {
    const char* what;
    LONG first, second;
    const char16_t* message;  // null: accepted
  };
  const Case cells[] = {{"cell 1,1", 1, 1, nullptr},
                        {"cell 3,3", 3, 3, nullptr},
                        {"cell 0,1", 0, 1, u"The specified Business Criticality level does not exist."},
                        {"cell 1,4", 1, 4, u"The specified Business Criticality level does not exist."}};
  for (const Case& c : cells) {
    CRBTAnalysisData data;
    LONG value = 0;
    const HRESULT put = data.PutMatrixCell(c.first, c.second, 77);
    if (!c.message) {
      EXPECT_EQ(put, S_OK) << c.what;
      EXPECT_EQ(data.GetMatrixCell(c.first, c.second, value), S_OK) << c.what;
      EXPECT_EQ(value, 77) << c.what;
      continue;
    }
    EXPECT_EQ(ProductErrorOf(put), std::make_pair(kInvalidParam, std::u16string(c.message))) << c.what;
    EXPECT_EQ(ProductErrorOf(data.GetMatrixCell(c.first, c.second, value)),
              std::make_pair(kInvalidParam, std::u16string(c.message)))
        << c.what;
    // A refused put must leave the object equal to a fresh one, with no neighbouring slot written.
    EXPECT_EQ(data, CRBTAnalysisData()) << c.what;
  }

  CRBTAnalysisData data;
  LONG value = 0;
  EXPECT_EQ(data.PutPercentage(4, 12), S_OK);
  // Percentages are stored in reverse, at slot 13 minus the level: level 4 lands in slot 9 and
  // level 1 in slot 12.
  EXPECT_EQ(data.Values()[9], 12) << "testing level none is slot 9";
  EXPECT_EQ(data.PutPercentage(1, 90), S_OK);
  EXPECT_EQ(data.Values()[12], 90) << "testing level full is slot 12";
  EXPECT_EQ(ProductErrorOf(data.PutPercentage(5, 1)),
            std::make_pair(kInvalidParam, std::u16string(u"The specified testing level does not exist.")));
  EXPECT_EQ(ProductErrorOf(data.GetPercentage(0, value)),
            std::make_pair(kInvalidParam, std::u16string(u"The specified testing level does not exist.")));
  EXPECT_EQ(data.PutEffort(3, -5), S_OK);
  // Hours follow the percentages in rising order, at slot 12 plus the level, so level 3 is slot
  // 15. Negative hours are accepted.
  EXPECT_EQ(data.Values()[15], -5);
  EXPECT_EQ(ProductErrorOf(data.PutEffort(4, 1)),
            std::make_pair(kInvalidParam, std::u16string(u"The specified Failure Probability level does not exist.")));
  EXPECT_EQ(ProductErrorOf(data.GetEffort(0, value)),
            std::make_pair(kInvalidParam, std::u16string(u"The specified Failure Probability level does not exist.")));
}

TEST(RbtAnalysisData, EffortIsHoursTimesTheLevelsShareRoundedHalfUp) {
  struct Case {
    LONG hours, percent, effort;
  };
  // The share is hours times percent over 100, and each fraction here goes up to the next whole
  // number: 5 x 30 is 1.5 and gives 2, 7 x 50 is 3.5 and gives 4, -10 x 25 is -2.5 and gives -2.
  // The row 3 x 10 is 0.3 and gives 1, where rounding to the nearest would give 0.
  const Case cases[] = {{40, 25, 10}, {3, 10, 1}, {0, 50, 0}, {5, 30, 2}, {7, 50, 4}, {-10, 25, -2},
                        // Both not set: the product leaves the 32-bit range
                        // and the effort stops at its top.
                        {qv::rbt::kNotSet, qv::rbt::kNotSet, std::numeric_limits<LONG>::max()}};
  for (const Case& c : cases) {
    CRBTAnalysisData data;
    // The lookup goes in two steps: cell 2,3 yields testing level 2, which picks the percentage,
    // while the second index, 3, picks the hours. The two indexes differ, so swapping them would
    // be noticed.
    ASSERT_EQ(data.PutMatrixCell(2, 3, 2), S_OK);
    ASSERT_EQ(data.PutPercentage(2, c.percent), S_OK);
    ASSERT_EQ(data.PutEffort(3, c.hours), S_OK);
    // No case expects -1, so an output that was never written cannot pass.
    LONG effort = -1;
    EXPECT_EQ(data.EffortFromPolicy(2, 3, effort), S_OK) << c.hours << " x " << c.percent;
    EXPECT_EQ(effort, c.effort) << c.hours << " x " << c.percent;
  }
  // A matrix cell that is no testing level has no percentage.
  CRBTAnalysisData cleared;
  // A cleared cell holds the not-set value, which lies outside levels 1 to 4, so the percentage
  // lookup fails.
  LONG effort = 0;
  EXPECT_EQ(ProductErrorOf(cleared.EffortFromPolicy(1, 1, effort)),
            std::make_pair(kInvalidParam, std::u16string(u"The specified testing level does not exist.")));
}

TEST(RbtAnalysisData, WrittenThenReadGivesTheSameValues) {
  CRBTAnalysisData written;
  LONG n = 1;
  for (LONG r = 1; r <= 3; ++r) {
    // Fills the nine cells with 2, 3, 4, 1, 2, 3, 4, 1, 2, so each testing level is written and
    // read back at least twice.
    for (LONG f = 1; f <= 3; ++f) ASSERT_EQ(written.PutMatrixCell(r, f, (n++ % 4) + 1), S_OK);
  }
  for (LONG level = 1; level <= 4; ++level) ASSERT_EQ(written.PutPercentage(level, level * 11), S_OK);
  // Hours not set go out as they are.
  ASSERT_EQ(written.PutEffort(1, 400), S_OK);
  // The third hours value is deliberately left unset, so the round trip covers a positive, a
  // negative and an unset number.
  ASSERT_EQ(written.PutEffort(2, -3), S_OK);
  CBstr text;
  ASSERT_EQ(written.WriteTestingPolicyMatrix(text), S_OK);
  CRBTAnalysisData read;
  ASSERT_EQ(read.ReadTestingPolicyMatrix(text), S_OK) << qv::text::Utf16ToUtf8(text.Str());
  EXPECT_EQ(read.Values(), written.Values());

  // The keys in written order.
  CFrec policy(text);
  // Each record is parsed with ReadRecord before its names and values are asked for by position,
  // counted from 0.
  ASSERT_EQ(policy.ReadRecord(), 1);
  ASSERT_EQ(policy.GetCount(), 3);
  EXPECT_EQ(policy.GetNameAt(0).Str(), u"RBT_FC_EFFORT_HOURS");
  EXPECT_EQ(policy.GetNameAt(1).Str(), u"RBT_TESTING_LEVEL_PERCENTS");
  EXPECT_EQ(policy.GetNameAt(2).Str(), u"RBT_TESTING_POLICY_MATRIX");
  // The value of this key is itself the text of a record, so it needs a CFrec and a ReadRecord of
  // its own.
  CFrec percents(policy.Get(u"RBT_TESTING_LEVEL_PERCENTS"));
  ASSERT_EQ(percents.ReadRecord(), 1);
  // The text lists the levels from full to none, so level 1 with 11 comes first and level 4 with
  // 44 last. That is the opposite of their order in Values().
  EXPECT_EQ(percents.GetNameAt(0).Str(), u"RBT_TL_FULL");
  EXPECT_EQ(percents.GetValueAt(0).Str(), u"11");
  EXPECT_EQ(percents.GetNameAt(3).Str(), u"RBT_TL_NONE");
  EXPECT_EQ(percents.GetValueAt(3).Str(), u"44");
}

TEST(RbtAnalysisData, ReadsTheServersText) {
  CRBTAnalysisData data;
  ASSERT_EQ(data.ReadTestingPolicyMatrix(CBstr(PolicyText().Text())), S_OK);
  // Slots 0 to 8 are the matrix row by row, 9 to 12 the percentages from none to full, and 13 to
  // 15 the hours.
  const std::array<LONG, 16> expected = {1, 1, 2, 2, 3, 3, 3, 4, 4, 0, 25, 50, 100, 40, 20, 8};
  EXPECT_EQ(data.Values(), expected);
  // A percentage the text lacks reads as 0; nothing is cleared first.
  PolicyText noSanity;
  noSanity.omit = u"RBT_TL_SANITY";
  CRBTAnalysisData over;
  ASSERT_EQ(over.ReadTestingPolicyMatrix(CBstr(noSanity.Text())), S_OK);
  // Slot 10 becomes 0 and not the not-set value, so a missing percentage is tolerated, while a
  // missing hours or risk record is an error.
  EXPECT_EQ(over.Values()[10], 0);
}

TEST(RbtAnalysisData, RefusesWhatItCannotWriteOrRead) {
  // A cleared policy holds no testing levels.
  CBstr text(u"left");
  EXPECT_EQ(ProductErrorOf(CRBTAnalysisData().WriteTestingPolicyMatrix(text)),
            std::make_pair(kInvalidParam, std::u16string(u"The specified testing level does not exist.")));
  // A failed write empties the caller's text, so its old content cannot be taken for the policy.
  EXPECT_TRUE(text.IsEmpty());

  // A level name in lower case is no level name: the cells before it are
  // set, the hours and percentages too.
  PolicyText lower;
  // Index 4 is the fifth cell, the middle one of the second row, so there are cells both before
  // and after the bad one.
  lower.cells[4] = u"rbt_tl_sanity";
  CRBTAnalysisData data;
  EXPECT_EQ(ProductErrorOf(data.ReadTestingPolicyMatrix(CBstr(lower.Text()))),
            std::make_pair(kInvalidParam, std::u16string(u"The specified testing level does not exist.")));
  EXPECT_EQ(data.Values()[3], 2);
  // Reading stops at the bad cell without undoing what came before, so after this error the object
  // is only partly filled.
  EXPECT_EQ(data.Values()[4], qv::rbt::kNotSet);
  EXPECT_EQ(data.Values()[13], 40);

  // The nested records it cannot do without, in the order they are looked
  // for; nothing is set when one is missing.
  for (const char16_t* key : {u"RBT_TESTING_POLICY_MATRIX", u"RBT_FC_EFFORT_HOURS", u"RBT_TESTING_LEVEL_PERCENTS",
                              u"RBT_RISK_HIGH", u"RBT_RISK_MEDIUM", u"RBT_RISK_LOW"}) {
    PolicyText missing;
    missing.omit = key;
    CRBTAnalysisData untouched;
    EXPECT_EQ(ProductErrorOf(untouched.ReadTestingPolicyMatrix(CBstr(missing.Text()))),
              std::make_pair(5000u, u"Frec is missing a must attribute <" + std::u16string(key) + u">"));
    // The required keys are all looked up before the first value is stored, so a missing one
    // leaves the object as it was.
    EXPECT_EQ(untouched, CRBTAnalysisData()) << qv::text::Utf16ToUtf8(key);
  }
  CRBTAnalysisData empty;
  // Empty text lacks every key, so the error names the one looked for first.
  EXPECT_EQ(ProductErrorOf(empty.ReadTestingPolicyMatrix(CBstr())),
            std::make_pair(5000u, std::u16string(u"Frec is missing a must attribute <RBT_TESTING_POLICY_MATRIX>")));
}

}  // namespace
