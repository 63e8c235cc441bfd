// Column conditions as a user types them: accepted and converted, or
// refused with the column's error prefix.
#include <gtest/gtest.h>

#include <string>

#include "client/framework/filters/condition_check.h"
#include "client/framework/filters/condition_text.h"
#include "client/framework/filters/condition_tokens.h"
#include "client/framework/filters/filter_rec.h"
#include "tests/client/framework/filters/filter_fields_fixture.h"

namespace {

using qv::testing::FakeFilterFields;
using qv::testing::kConditionError;
using qv::testing::TakeThreadErrorDescription;

// What one call of SetVisual left behind. The error stays empty when the condition was accepted.
struct Outcome {
  HRESULT hr;
  std::u16string logical;
  std::u16string error;
};

// Runs one checked condition through a new record. Because the record starts empty, the helper can
// also verify the rule for storing: on failure neither text is set, on success the visual text is
// exactly what was typed.
Outcome Put(FakeFilterFields& fields, const char16_t* column, const std::u16string& condition) {
  CFilterRec record;
  const HRESULT hr = record.SetVisual(CBstr(condition), CBstr(column), &fields, true);
  Outcome outcome{hr, record.Logical().Str(), {}};
  if (FAILED(hr)) {
    // The description is kept per thread, so it is taken right after the failing call and stored
    // with the outcome.
    outcome.error = TakeThreadErrorDescription();
    EXPECT_TRUE(record.Visual().IsEmpty() && record.Logical().IsEmpty()) << "a refused condition is not kept";
  } else {
    EXPECT_EQ(record.Visual().Str(), condition);
  }
  return outcome;
}

// One accepted condition with the logical text it has to become. The column decides which
// conversion applies to its values.
struct Accepted {
  const char16_t* column;
  const char16_t* condition;
  const char16_t* logical;
};

TEST(ConditionCheckTest, AcceptsAndConvertsConditions) {
  // Dates are typed month first, so 1/2/2020 becomes 2020-01-02. LIKE abc comes out with two
  // blanks, one kept with the keyword and one put between the parts on joining. A closing
  // parenthesis too many is dropped in a), which leaves a.
  const Accepted cases[] = {
      // Keywords keep the user's spelling; LIKE keeps its blank.
      {u"BG_STATUS", u"Open Or Fixed", u"Open Or Fixed"},
      {u"BG_STATUS", u"Not Open AND Not Closed", u"Not Open AND Not Closed"},
      {u"BG_SUMMARY", u"LIKE abc", u"LIKE  abc"},
      {u"BG_SUMMARY", u"= a*", u"= a*"},
      {u"BG_SUMMARY", u"<> a*", u"<> a*"},
      {u"BG_SUMMARY", u"a)", u"a"},
      {u"BG_SUMMARY", u"", u""},
      // Quoted values: an escaped apostrophe, empty quotes.
      {u"BG_SUMMARY", u"'a\\'b'", u"\"a'b\""},
      {u"BG_SUMMARY", u"'' OR \"\"", u"'' OR \"\""},
      // Date keywords: the table's spelling; days may follow any relation.
      {u"BG_DETECTION_DATE", u"[ThisWeek]", u"[ThisWeek]"},
      {u"BG_DETECTION_DATE", u"[previousyear]", u"[PreviousYear]"},
      {u"BG_CLOSING_DATE", u"> [today] OR [NEXTMONTH]", u"> [Today] OR [NextMonth]"},
      {u"BG_DETECTION_DATE", u">= 1/2/2020", u">= 2020-01-02"},
      // Values go through the column's conversion; quoted ones stay quoted.
      {u"BG_PRIORITY", u"urgent OR 1-Low", u"2-High OR 1-Low"},
      {u"BG_PRIORITY", u"\"urgent\"", u"\"2-High\""},
      {u"BG_PRIORITY", u"(urgent OR 1-Low) AND Not 2-High", u"(2-High OR 1-Low) AND Not 2-High"},
      {u"BG_BUG_ID", u"> one", u"> 1"},
      // A list column forgives a wildcard its conversion cannot take.
      {u"BG_PRIORITY", u"1*", u"1*"},
      {u"BG_TARGET_REL", u"R1", u"1001"},
      // Test ids are not converted.
      {u"TC_TEST_ID", u"abc", u"abc"},
      // Entity types are read without their quotes.
      {u"LN_ENTITY_TYPE", u"'defect'", u"BUG"},
      // User groups by their own names; the current user is a value.
      {u"BG_RESPONSIBLE", u"[qa] OR [developer]", u"[QATester] OR [Developer]"},
      {u"BG_RESPONSIBLE", u"[CurrentUser]", u"[CurrentUser]"},
      // List values of an entity table and tree paths stay as typed.
      {u"BG_PROJECT", u"Alpha", u"Alpha"},
      {u"BG_SUBJECT", u"^Root\\A^[+]", u"^Root\\A^[+]"},
      {u"BG_SUBJECT", u"^Root\\It's^", u"^Root\\It's^"},
      {u"BG_USER_01", u"^Parts\\Engine^[-] OR ^Parts^", u"^Parts\\Engine^[-] OR ^Parts^"},
  };
  for (const Accepted& c : cases) {
    // A new field source per row, so that the log of conversions and any changed column do not
    // reach the next one.
    FakeFilterFields fields;
    const Outcome outcome = Put(fields, c.column, c.condition);
    EXPECT_EQ(outcome.hr, S_OK) << std::string(outcome.error.begin(), outcome.error.end());
    EXPECT_EQ(outcome.logical, c.logical);
  }
}

TEST(ConditionCheckTest, PathsAndEntityListValuesAreNotConverted) {
  FakeFilterFields fields;
  EXPECT_EQ(Put(fields, u"BG_SUBJECT", u"^Root\\A^[+]").hr, S_OK);
  EXPECT_EQ(Put(fields, u"BG_PROJECT", u"Alpha").hr, S_OK);
  EXPECT_EQ(Put(fields, u"TC_TEST_ID", u"7").hr, S_OK);
  // The fake logs each conversion as column:value. An empty log shows that the three conditions
  // above were accepted without asking the fields, which equal text alone could not show.
  EXPECT_TRUE(fields.converted.empty());
  // The counterpart: an ordinary list column is converted, which proves that the log does fill up.
  EXPECT_EQ(Put(fields, u"BG_PRIORITY", u"urgent").hr, S_OK);
  EXPECT_EQ(fields.converted, std::vector<std::u16string>{u"BG_PRIORITY:urgent"});
}

// A converted value stays one value of the condition, whatever text the
// conversion answered.
TEST(ConditionCheckTest, ConvertedValueCannotChangeTheCondition) {
  // Typing both answers BUG OR TEST, which without quotes would read as two values joined by an
  // operator. The quotes keep it one value, and a value typed in quotes does not get a second
  // pair.
  const Accepted cases[] = {
      {u"LN_ENTITY_TYPE", u"both", u"\"BUG OR TEST\""},
      {u"LN_ENTITY_TYPE", u"\"both\"", u"\"BUG OR TEST\""},
      {u"BG_RESPONSIBLE", u"anne OR ann", u"\"Anne Smith\" OR ann"},
  };
  for (const Accepted& c : cases) {
    FakeFilterFields fields;
    // Makes ann a value that converts to itself. It is also the beginning of anne, so the case
    // shows that each answer lands at its own value: anne becomes the quoted full name, and ann
    // stays bare.
    fields.columns[u"BG_RESPONSIBLE"].values[u"ann"] = u"ann";
    const Outcome outcome = Put(fields, c.column, c.condition);
    EXPECT_EQ(outcome.hr, S_OK);
    EXPECT_EQ(outcome.logical, c.logical);
  }
  // Whatever a conversion answers, it comes back as one value.
  for (const char16_t* answer : {u"a OR b", u"x)", u"AND", u">", u"(1)", u"it's", u"", u"a\"b"}) {
    FakeFilterFields fields;
    fields.columns[u"BG_PRIORITY"].values[u"v"] = answer;
    const Outcome outcome = Put(fields, u"BG_PRIORITY", u"= v");
    ASSERT_EQ(outcome.hr, S_OK);
    std::vector<std::u16string> tokens;
    // Parses the result again instead of comparing text, since the rule is about structure and not
    // about which quotes are used. A return of 0 means the expression was split without an error.
    ASSERT_EQ(qv::filters::ParseLogicalExpression(outcome.logical, false, tokens), 0);
    // The relation and one value. For the answer a OR b, a missing pair of quotes would give more
    // than two tokens.
    ASSERT_EQ(tokens.size(), 2u);
    std::u16string value = tokens[1];
    // The value may have come back quoted or bare. UnquoteValue strips the quotes in place, so the
    // comparison below sees the plain answer in both cases.
    EXPECT_TRUE(qv::filters::UnquoteValue(value) || value == answer);
    EXPECT_EQ(value, answer);
  }
}

// One refused condition. A null error means that just the column's prefix is compared, for rows
// whose full message is not pinned here.
struct Refused {
  const char16_t* column;
  const char16_t* condition;
  const char16_t* error;  // after the column's prefix
  // Rows that name no result expect this one. The row with a bad path attribute sets its own,
  // although its message carries the same column prefix.
  HRESULT hr = kConditionError;
};

TEST(ConditionCheckTest, RefusesBadConditionsWithTheColumnsPrefix) {
  // The messages quote the part that failed, not always the whole condition: for > 5 OR a* the
  // text names > a*, the relation from before OR with the value behind it. The same wildcard after
  // = is accepted, as the table of accepted conditions shows.
  const Refused cases[] = {
      {u"BG_STATUS", u"Open Fixed",
       u"In field BG_STATUS, the filter condition <Open Fixed> contains spaces. You must enclose the text in quotes, "
       u"or create a logical expression using AND or OR.\n\nDetails:\n Orvalinth cannot interpret a filter condition "
       u"that contains spaces. To resolve this error, you can:\n1.Enclose the filter condition in quotes.\n   For "
       u"example: To search for the text west or north west\n   you must type:west OR \"north west\"\n2.Separate "
       u"individual words in the filter condition with logical operators such as AND or OR."},
      {u"BG_BUG_ID", u"> 5 AND", u"The Filter : > 5 AND , is ended by a Binary Relation"},
      {u"BG_BUG_ID", u">", u"The Filter : > , is ended by a Binary Relation"},
      {u"BG_BUG_ID", u"AND 5", u"AND can't come at the start of the filter sentence"},
      {u"BG_BUG_ID", u"> < 5", u"< was found after >. These operation cannot follow each other"},
      {u"BG_BUG_ID", u"5 OR AND 6", u"AND was found after OR. These operation cannot follow each other"},
      {u"BG_BUG_ID", u"= Not 5", u"Not was found after =. These operation cannot follow each other"},
      {u"BG_SUMMARY", u"> a*", u"Invalid Value in Filter - > a* "},
      {u"BG_SUMMARY", u"> 5 OR a*", u"Invalid Value in Filter - > a* "},
      {u"BG_TARGET_REL", u"R*", u"Invalid Value in Filter - R* "},
      {u"BG_SUBJECT", u"Ro*", u"Invalid Value in Filter - Ro* "},
      {u"BG_SUMMARY", u"abc(def)", nullptr},
      {u"BG_SUMMARY", u"a'b",
       u" < a'b > Contains an apostrophe but is not enclosed in quotes. It should be written as - < \"a'b\" > "},
      {u"BG_SUMMARY", u"a\"b",
       u" < a\"b > contains quotes but is not enclosed in quotes. It should be written as - < \"a\\\"b\" > "},
      {u"BG_DETECTION_DATE", u"> [ThisWeek]", u"special date character cannot follow unary relation"},
      {u"BG_DETECTION_DATE", u"= [ThisWeek]", u"special date character cannot follow unary relation"},
      {u"BG_SUMMARY", u"()", u"Empty parenthesis are not allowed in the filter "},
      {u"BG_SUMMARY", u"( )", u"Empty parenthesis are not allowed in the filter "},
      {u"BG_BUG_ID", u"> (5)",
       u"A phrase enclosed in parentheses was found before > relation. This kind of relation requires a value."},
      {u"BG_SUMMARY", u"(a", u"Incorrect use of braces in the filter"},
      {u"BG_SUMMARY", u"a) b)", nullptr},
      {u"BG_SUMMARY", u"'abc", u"Missing apostrophe character"},
      {u"BG_SUMMARY", u"\"abc", u"Missing quote character"},
      {u"BG_SUBJECT", u"^Root", u"Missing '^' character"},
      {u"BG_NOTES", u"abc", u"This Field can't be filtered"},
      {u"BG_SUBJECT", u"^Root\\A^[x]",
       u"In field < FieldName >, invalid filter path attribute in condition <FilterCondition>.\n\nDetails:\nPath "
       u"attribute should be added after the closing caret of the path.\nValid attributes are:\"[+]\" for Non "
       u"Recursive filter, \"[-]\" for Recursive filter",
       static_cast<HRESULT>(0x80040541)},
  };
  for (const Refused& c : cases) {
    FakeFilterFields fields;
    const Outcome outcome = Put(fields, c.column, c.condition);
    EXPECT_EQ(outcome.hr, c.hr) << std::string(c.condition, c.condition + std::char_traits<char16_t>::length(c.condition));
    // The prefix carries the column's user label, not its name. It is built from the fake's own
    // properties, so a changed label in the fixture does not break the rows.
    const std::u16string prefix =
        u"Filter error in field < " + fields.columns[c.column].properties[u"SF_USER_LABEL"] + u" > : ";
    // Prefix and remainder are compared separately, so a failure shows which of the two is wrong.
    EXPECT_EQ(outcome.error.substr(0, prefix.size()), prefix);
    if (c.error) {
      EXPECT_EQ(outcome.error.substr(prefix.size()), c.error);
    }
  }
}

TEST(ConditionCheckTest, WordsSplitByParenthesesAreTwoValues) {
  FakeFilterFields fields;
  const Outcome outcome = Put(fields, u"BG_SUMMARY", u"abc(def)");
  // The parentheses separate abc from def, leaving two values with no operator between them. The
  // message joins them with a blank, which is why it shows abc def and not the text that was
  // typed.
  EXPECT_NE(outcome.error.find(u"In field BG_SUMMARY, the filter condition <abc def> contains spaces"),
            std::u16string::npos);
}

TEST(ConditionCheckTest, ConversionAndGroupFailuresKeepTheirOwnError) {
  FakeFilterFields fields;
  Outcome outcome = Put(fields, u"BG_PRIORITY", u"bogus");
  // A failed conversion passes its own code and text through, with no column prefix in front.
  // Callers therefore cannot count on kConditionError or on the prefix for each refusal.
  EXPECT_EQ(outcome.hr, static_cast<HRESULT>(0x80040519));
  EXPECT_EQ(outcome.error, u"Not a value of the field");
  outcome = Put(fields, u"BG_RESPONSIBLE", u"[Managers]");
  // The group lookup behaves the same way, with a code of its own.
  EXPECT_EQ(outcome.hr, static_cast<HRESULT>(0x800413EC));
  EXPECT_EQ(outcome.error, u"No such group");
  // A column the fields do not know counts as a condition error again.
  outcome = Put(fields, u"BG_UNKNOWN", u"a");
  EXPECT_EQ(outcome.hr, kConditionError);
}

TEST(ConditionCheckTest, UncheckedConditionIsOnlySplitAndJoined) {
  FakeFilterFields fields;
  CFilterRec record;
  // Without the check, two words side by side are accepted. Runs of blanks and the tab between
  // parts shrink to one blank, but text inside parentheses is one part and keeps both of its
  // blanks.
  EXPECT_EQ(record.SetVisual(CBstr(u"Open   Fixed\t(a  b)"), CBstr(u"BG_STATUS"), &fields, false), S_OK);
  EXPECT_EQ(record.Logical().Str(), u"Open Fixed (a  b)");
  // Splitting still has to work, so a parenthesis left open is refused even without the check. The
  // record already holds a condition here, and the next line shows that the failure leaves it in
  // place.
  EXPECT_EQ(record.SetVisual(CBstr(u"(a"), CBstr(u"BG_STATUS"), &fields, false), kConditionError);
  EXPECT_EQ(record.Logical().Str(), u"Open Fixed (a  b)");
  EXPECT_TRUE(fields.converted.empty());
}

// The date conversions of the filter object: a period may follow "=" only
// when asked for, never inside parentheses.
TEST(ConditionCheckTest, DateConversions) {
  using namespace qv::filters;
  FakeFilterFields fields;
  fields.Add(u"BG_SYS_DATE", u"BUG", u"System Date", kDateType);
  // Marks the column as a system field, whose dates are converted without leading zeros: 1/2/2020
  // gives 2020-1-2 here and 2020-01-02 for an ordinary column.
  fields.columns[u"BG_SYS_DATE"].properties[u"SF_IS_SYSTEM"] = u"Y";
  struct Case {
    LONG type;
    const char16_t* column;
    const IConverter& converter;
    // Compared with VARIANT_TRUE, which is -1. The row that passes 1 is refused like one that does
    // not allow periods, so a plain C++ true converted to an integer would not do.
    VARIANT_BOOL allowPeriod;
    const char16_t* text;
    HRESULT hr;
    // Null when the conversion has to fail and leave the output alone.
    const char16_t* converted;
  };
  // A date-time value without a time stays a date, while a time of 00:00 gets its seconds and
  // becomes 00:00:00. A two-digit 98 reads as 1998. The year 1800 is refused with the same code as
  // text that is no date. Yesterday is a single day and may follow = without permission; ThisWeek
  // is a period and needs it.
  const Case cases[] = {
      {kDateType, u"BG_DETECTION_DATE", VisualToLogicalDateConverter(), VARIANT_FALSE, u"> 1/2/2020 AND < 12/31/98",
       S_OK, u"> 2020-01-02 AND < 1998-12-31"},
      {kDateType, u"BG_SYS_DATE", VisualToLogicalDateConverter(), VARIANT_FALSE, u"1/2/2020", S_OK, u"2020-1-2"},
      {kDateTimeType, u"", VisualToLogicalDateTimeConverter(), VARIANT_FALSE, u"1/2/2020", S_OK, u"2020-01-02"},
      {kDateTimeType, u"", VisualToLogicalDateTimeConverter(), VARIANT_FALSE, u"\"1/2/2020 00:00\"", S_OK,
       u"\"2020-01-02 00:00:00\""},
      {kDateTimeType, u"", VisualToLogicalDateTimeConverter(), VARIANT_FALSE, u"\"1/2/2020 13:05:09\"", S_OK,
       u"\"2020-01-02 13:05:09\""},
      {kDateTimeType, u"BG_SYS_DATE", VisualToLogicalDateTimeConverter(), VARIANT_FALSE, u"\"1/2/2020 13:05:09\"",
       S_OK, u"\"2020-1-2 13:5:9\""},
      {kDateType, u"", VisualToLogicalDateConverter(), VARIANT_FALSE, u"xyz", static_cast<HRESULT>(0x800413EC), nullptr},
      {kDateType, u"", VisualToLogicalDateConverter(), VARIANT_FALSE, u"1/2/1800", static_cast<HRESULT>(0x800413EC),
       nullptr},
      {kDateType, u"", LogicalToVisualDateConverter(), VARIANT_FALSE, u"2020-01-02", S_OK, u"01/02/2020"},
      {kDateType, u"", LogicalToVisualDateConverter(), VARIANT_FALSE, u"nodate", kConditionError, nullptr},
      {kDateType, u"", VisualToLogicalDateConverter(), VARIANT_TRUE, u"= [ThisWeek]", S_OK, u"= [ThisWeek]"},
      {kDateType, u"", VisualToLogicalDateConverter(), 1, u"= [ThisWeek]", kConditionError, nullptr},
      {kDateType, u"", VisualToLogicalDateConverter(), VARIANT_TRUE, u"> [ThisWeek]", kConditionError, nullptr},
      {kDateType, u"", VisualToLogicalDateConverter(), VARIANT_TRUE, u"(= [ThisWeek])", kConditionError, nullptr},
      {kDateType, u"", VisualToLogicalDateConverter(), VARIANT_FALSE, u"= [Yesterday]", S_OK, u"= [Yesterday]"},
  };
  for (const Case& c : cases) {
    // Filled beforehand, so that a failing conversion which clears or partly writes its output is
    // noticed.
    CBstr converted(u"unchanged");
    const HRESULT hr =
        ConvertDateCondition(c.type, CBstr(c.column), c.converter, c.allowPeriod, &fields, CBstr(c.text), converted);
    EXPECT_EQ(hr, c.hr) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
    EXPECT_EQ(converted.Str(), c.converted ? c.converted : u"unchanged");
  }
  // The date converters work on the text themselves; not one of the rows asked the fields to
  // convert a value.
  EXPECT_TRUE(fields.converted.empty());
}

}  // namespace
