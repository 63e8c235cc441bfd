// One KPITypes row becomes a KPI type's values, each column read through
// the header of its own section text.
#include <gtest/gtest.h>

#include "client/entities/customization/breakdown/kpi_type_record.h"

namespace {

using qv::customization::HeaderConvention;
using qv::customization::KPITypeValues;
using qv::customization::ReadKPITypeRecord;
using qv::customization::SectionData;
using qv::customization::SectionRow;
using qv::customization::WriteSectionData;

// Writes the rows as section text and parses it again, with the same header convention on both
// sides, so the tests read what a real load would. The result stands before its first row, hence
// the Next() before each read.
SectionData Rows(const std::vector<std::u16string>& columns, const std::vector<SectionRow>& rows) {
  return SectionData(WriteSectionData(columns, rows, HeaderConvention::kNamed), HeaderConvention::kNamed);
}

TEST(KPITypeRecord, ARowGivesEveryValue) {
  // The constructed values matter to the next test: betterWhenHigher starts as true, yet a row
  // without its column must turn it to false.
  const KPITypeValues fresh;
  EXPECT_EQ(fresh.id, -1);
  EXPECT_EQ(fresh.betterWhenHigher, VARIANT_TRUE);
  EXPECT_EQ(fresh.defaultTolerance, 0.0);

  const std::vector<std::u16string> columns = {
      u"KPIT_ID", u"KPIT_NAME", u"KPIT_ENTITY_TYPE", u"KPIT_MEASUREMENT_TYPE", u"IS_TEMPLATE", u"KPIT_DESCRIPTION",
      u"KPIT_DEFAULT_TARGET_VALUE", u"KPIT_NUM_FUNCTION_NAME", u"KPIT_NUM_FUNCTION_FIELD", u"KPIT_NUM_FILTER",
      u"KPIT_NUM_TRANSITION_FIELD", u"KPIT_NUM_TRANSITION_FROM", u"KPIT_NUM_TRANSITION_TO",
      u"KPIT_NUM_TRANSITION_PERIOD", u"KPIT_DEN_FUNCTION_NAME", u"KPIT_DEN_FUNCTION_FIELD", u"KPIT_DEN_FILTER",
      u"KPIT_DEN_TRANSITION_FIELD", u"KPIT_DEN_TRANSITION_FROM", u"KPIT_DEN_TRANSITION_TO",
      u"KPIT_DEN_TRANSITION_PERIOD", u"KPIT_TREND_GROWS", u"KPIT_DEFAULT_TOLERANCE"};
  SectionRow row;
  // Each column holds its own name plus " value", so a field filled from the wrong column fails
  // with text that names that column.
  for (const std::u16string& column : columns) row.emplace_back(column, column + u" value");
  // Replaces the columns that are not plain text, by position: 0 is the id, 4 the template flag, 6
  // the target value, 21 the trend and 22 the tolerance. A column inserted into the list above
  // shifts these indexes.
  row[0].second = u"42";
  row[4].second = u"yes";
  row[6].second = u"80";
  row[21].second = u"Y";
  row[22].second = u"7.5";
  SectionData data = Rows(columns, {row});
  ASSERT_TRUE(data.Next());
  const KPITypeValues values = ReadKPITypeRecord(data);
  EXPECT_EQ(values.id, 42);
  EXPECT_EQ(values.name.Str(), u"KPIT_NAME value");
  EXPECT_EQ(values.entityType.Str(), u"KPIT_ENTITY_TYPE value");
  EXPECT_EQ(values.measurementType.Str(), u"KPIT_MEASUREMENT_TYPE value");
  EXPECT_TRUE(values.isTemplate);
  EXPECT_EQ(values.description.Str(), u"KPIT_DESCRIPTION value");
  EXPECT_EQ(values.defaultTargetValue, 80);
  EXPECT_EQ(values.numeratorFunctionName.Str(), u"KPIT_NUM_FUNCTION_NAME value");
  EXPECT_EQ(values.numeratorTransitionPeriod.Str(), u"KPIT_NUM_TRANSITION_PERIOD value");
  EXPECT_EQ(values.denominatorFilter.Str(), u"KPIT_DEN_FILTER value");
  EXPECT_EQ(values.denominatorTransitionTo.Str(), u"KPIT_DEN_TRANSITION_TO value");
  EXPECT_EQ(values.betterWhenHigher, VARIANT_TRUE);
  // The fraction is kept.
  EXPECT_DOUBLE_EQ(values.defaultTolerance, 7.5);
  // Reading a row is not a change, so the values start out as not updated.
  EXPECT_FALSE(values.updated);
}

TEST(KPITypeRecord, MissingColumnsReadEmptyZeroOrFalse) {
  struct Case {
    const char* what;
    std::vector<std::u16string> columns;
    SectionRow row;
    double tolerance;
    VARIANT_BOOL betterWhenHigher;
  };
  // The cases also pin how values are parsed: " 0.25" is read despite its leading blank, "high"
  // gives 0.0 without an error, "N" is false, and "yes" counts as true just as "Y" does in the
  // test above.
  const Case cases[] = {
      {"a whole tolerance", {u"KPIT_ID", u"KPIT_DEFAULT_TOLERANCE", u"KPIT_TREND_GROWS"},
       {{u"KPIT_ID", u"1"}, {u"KPIT_DEFAULT_TOLERANCE", u"10"}, {u"KPIT_TREND_GROWS", u"N"}}, 10.0, VARIANT_FALSE},
      {"no trend column: not the constructed true", {u"KPIT_ID", u"KPIT_DEFAULT_TOLERANCE"},
       {{u"KPIT_ID", u"1"}, {u"KPIT_DEFAULT_TOLERANCE", u" 0.25"}}, 0.25, VARIANT_FALSE},
      {"a tolerance that is no number", {u"KPIT_ID", u"KPIT_DEFAULT_TOLERANCE", u"KPIT_TREND_GROWS"},
       {{u"KPIT_ID", u"1"}, {u"KPIT_DEFAULT_TOLERANCE", u"high"}, {u"KPIT_TREND_GROWS", u"yes"}}, 0.0, VARIANT_TRUE},
  };
  for (const Case& c : cases) {
    // Names the failing case in the output, as all cases share the same expectations.
    SCOPED_TRACE(c.what);
    SectionData data = Rows(c.columns, {c.row});
    ASSERT_TRUE(data.Next());
    const KPITypeValues values = ReadKPITypeRecord(data);
    EXPECT_DOUBLE_EQ(values.defaultTolerance, c.tolerance);
    EXPECT_EQ(values.betterWhenHigher, c.betterWhenHigher);
    // The header names no description, so no row has one.
    EXPECT_TRUE(values.description.IsEmpty());
    // No case has the target value column either, and an absent number reads as 0.
    EXPECT_EQ(values.defaultTargetValue, 0);
  }
}

TEST(KPITypeRecord, EachLoadReadsItsRowsThroughItsOwnHeader) {
  // Two section texts whose headers put the columns under other row keys,
  // read side by side (as two connections' loads may be).
  SectionData first = Rows({u"KPIT_ID", u"KPIT_NAME"}, {{{u"KPIT_ID", u"1"}, {u"KPIT_NAME", u"Trend"}}});
  // The same two columns in reverse order, so the id comes second here and first in the other
  // text.
  SectionData second = Rows({u"KPIT_NAME", u"KPIT_ID"}, {{{u"KPIT_NAME", u"Open"}, {u"KPIT_ID", u"2"}}});
  ASSERT_TRUE(first.Next());
  ASSERT_TRUE(second.Next());
  // Both texts are parsed and positioned before either row is read. Were the column positions
  // shared between loads, the second header would win and the first row's id would be looked up
  // where "Trend" stands.
  const KPITypeValues a = ReadKPITypeRecord(first);
  const KPITypeValues b = ReadKPITypeRecord(second);
  EXPECT_EQ(a.id, 1);
  EXPECT_EQ(a.name.Str(), u"Trend");
  EXPECT_EQ(b.id, 2);
  EXPECT_EQ(b.name.Str(), u"Open");
}

}  // namespace
