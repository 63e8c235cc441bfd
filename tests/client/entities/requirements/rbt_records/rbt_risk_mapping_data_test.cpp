// The risk calculation matrix: its accessors and its text both ways.
#include <gtest/gtest.h>

#include "client/entities/requirements/rbt_records/rbt_levels.h"
#include "client/entities/requirements/rbt_records/rbt_risk_mapping_data.h"
#include "tests/gateway/customization/rbt_texts.h"
#include "tests/client/support/thread_error.h"

namespace {

using qv::testing::MappingText;
using qv::testing::ProductErrorOf;

// Checks the nine-cell risk matrix through its record text and through its cell accessors,
// comparing each refusal as a pair of product error code and description. A text is read into one
// object, written out and read into a second, and the two must be equal. Refusals are also judged
// by what they leave behind in the object, which differs between a missing key and an unreadable
// name.
const std::pair<unsigned, std::u16string> kBadLevel = {5100u, u"The specified testing level does not exist."};

TEST(RbtRiskMappingData, ReadsWritesAndReadsBack) {
  CRBTRiskMappingData data;
  ASSERT_EQ(data.ReadRiskMapping(CBstr(MappingText().Text())), S_OK);
  const std::array<LONG, 9> expected = {1, 1, 2, 1, 2, 3, 2, 3, 3};
  EXPECT_EQ(data.Values(), expected);
  CBstr text;
  ASSERT_EQ(data.WriteRiskMapping(text), S_OK);
  EXPECT_EQ(text.Str(), MappingText().Text());
  CRBTRiskMappingData back;
  ASSERT_EQ(back.ReadRiskMapping(text), S_OK);
  EXPECT_EQ(back, data);
}

TEST(RbtRiskMappingData, CellsAreCheckedByLevelAndWrittenOnlyAsRiskLevels) {
  CRBTRiskMappingData data;
  LONG risk = 0;
  const std::pair<unsigned, std::u16string> badBi = {5100u, u"The specified Business Criticality level does not exist."};
  // Level numbers start at 1: 0 as the first argument and 4 as the second are both refused, with
  // one and the same description.
  EXPECT_EQ(ProductErrorOf(data.PutCell(0, 1, 1)), badBi);
  EXPECT_EQ(ProductErrorOf(data.GetCell(1, 4, risk)), badBi);
  EXPECT_EQ(data, CRBTRiskMappingData());
  // PutCell checks the position only, so 9 goes in here and is refused later, by WriteRiskMapping.
  EXPECT_EQ(data.PutCell(3, 2, 9), S_OK);
  EXPECT_EQ(data.GetCell(3, 2, risk), S_OK);
  EXPECT_EQ(risk, 9);
  // 9 is stored but is no risk level, nor is the not-set value.
  CBstr text;
  EXPECT_EQ(ProductErrorOf(data.WriteRiskMapping(text)), kBadLevel);
  EXPECT_EQ(ProductErrorOf(CRBTRiskMappingData().WriteRiskMapping(text)), kBadLevel);
}

TEST(RbtRiskMappingData, RefusesTextsItCannotRead) {
  for (const char16_t* key : {u"RBT_RISK_MAPPING_DATA", u"RBT_BI_A", u"RBT_BI_B", u"RBT_BI_C"}) {
    MappingText missing;
    missing.omit = key;
    CRBTRiskMappingData data;
    EXPECT_EQ(ProductErrorOf(data.ReadRiskMapping(CBstr(missing.Text()))),
              std::make_pair(5000u, u"Frec is missing a must attribute <" + std::u16string(key) + u">"));
    // No cell is kept when a key is missing: even with only RBT_BI_C left out, the object still
    // equals a fresh one.
    EXPECT_EQ(data, CRBTRiskMappingData());
  }
  // A testing-level name, or a risk name in another case, is no risk name.
  for (const char16_t* name : {u"RBT_TL_FULL", u"rbt_risk_low", u""}) {
    MappingText wrong;
    wrong.cells[7] = name;
    CRBTRiskMappingData data;
    EXPECT_EQ(ProductErrorOf(data.ReadRiskMapping(CBstr(wrong.Text()))), kBadLevel);
    EXPECT_EQ(data.Values()[6], 2) << "the cells before it are read";
    // Reading stops at the first bad name without undoing anything: cell 6 holds its 2, cell 7
    // stays not set.
    EXPECT_EQ(data.Values()[7], qv::rbt::kNotSet);
  }
}

}  // namespace
