// A value a client puts, turned into the field text: multi-value texts,
// required blanks, users, references, requirement types, lists and the
// texts of each storage type, in a pinned locale.
#include <gtest/gtest.h>

#include "client/framework/field_values/field_value_text.h"
#include "tests/client/framework/field_values/field_values_fixture.h"

namespace {

using qv::testing::Field;
using qv::testing::Long;
using qv::testing::TakeThreadErrorDescription;
using qv::testing::Text;
using qv::testing::ValuesSession;

constexpr HRESULT kRequired = 0x8004051B;     // 1307
constexpr HRESULT kBadValue = 0x80040519;     // 1305
using qv::testing::kNotInList;
using qv::testing::kUnknownType;

class PrepareFieldValueTest : public ::testing::Test {
 protected:
  // The rows must be complete before Metadata() reads them, so it comes last. Users, lists and
  // references are looked up while a value is prepared, which lets a test add a list later, as
  // UserNames does.
  PrepareFieldValueTest() {
    session.customization->rows = {
        Field(u"BG_TAGS", u"BUG", {{u"SF_IS_MULTIVALUE", u"Y"}}),
        Field(u"BG_SUMMARY", u"BUG", {{u"SF_FIELD_SIZE", u"10"}}),
        Field(u"BG_RESPONSIBLE", u"BUG", {{u"SF_EDIT_STYLE", u"UserCombo"}, {u"SF_IS_VERIFY", u"Y"}}),
        Field(u"BG_ESTIMATE", u"BUG", {{u"SF_COLUMN_TYPE", u"number"}}),
        Field(u"TS_BASE_TEST_ID", u"TEST", {{u"SF_COLUMN_TYPE", u"number"}}),
        Field(u"BG_WEIGHT", u"BUG", {{u"SF_COLUMN_TYPE", u"float"}}),
        Field(u"BG_DETECTION_DATE", u"BUG", {{u"SF_COLUMN_TYPE", u"date"}}),
        Field(u"BG_USER_01", u"BUG", {{u"SF_USER_COLUMN_TYPE", u"date"}}),
        Field(u"BG_CLOSED_AT", u"BUG", {{u"SF_COLUMN_TYPE", u"datetime"}}),
        Field(u"BG_TIME", u"BUG", {{u"SF_COLUMN_TYPE", u"time"}}),
        Field(u"BG_SEVERITY", u"BUG", {{u"SF_ROOT_ID", u"40"}, {u"SF_IS_VERIFY", u"Y"}, {u"SF_USER_LABEL", u"Severity"}}),
        Field(u"BG_PLATFORMS", u"BUG",
              {{u"SF_ROOT_ID", u"40"}, {u"SF_IS_VERIFY", u"Y"}, {u"SF_IS_MULTIVALUE", u"Y"}, {u"SF_USER_LABEL", u"Platforms"}}),
        Field(u"BG_PRIORITY", u"BUG", {{u"SF_ROOT_ID", u"-2"}, {u"SF_IS_VERIFY", u"Y"}}),
        Field(u"BG_PRODUCT", u"BUG",
              {{u"SF_REFERENCE_TABLE", u"PRODUCTS"}, {u"SF_REFERENCE_ID_COLUMN", u"PR_ID"},
               {u"SF_REFERENCE_NAME_COLUMN", u"PR_NAME"}, {u"SF_COLUMN_TYPE", u"number"}}),
        Field(u"RQ_TYPE_ID", u"REQ", {{u"SF_EDIT_STYLE", u"ReqTypeCombo"}, {u"SF_IS_VERIFY", u"Y"}, {u"SF_COLUMN_TYPE", u"number"}}),
    };
    session.values->users = {{u"ANN", u"ann"}, {u"BOB", u"Bob"}};
    // Both BG_SEVERITY and BG_PLATFORMS name this list through their SF_ROOT_ID of 40.
    session.values->AddList(40, {u"Low", u"High"});
    session.values->references[u"PRODUCTS"] = {{3, u"Lamp"}};
    session.values->requirementTypes = {101};
    fields = session.Metadata();
  }

  // The text of a put, S_OK expected.
  std::u16string Put(const char16_t* column, VARIANT value, bool required = false) {
    CBstr text;
    // The root of -1 leaves the field with its own list. The value is passed by address because
    // the call may replace it, so the clear below frees whatever it holds afterwards.
    const HRESULT hr = PrepareFieldValue(*fields, CBstr(column), &value, text, required, -1, session.link);
    VariantClear(&value);
    // EXPECT is used because a fatal ASSERT cannot stand in a function that returns a value.
    EXPECT_EQ(hr, S_OK) << std::string(column, column + CBstr(column).GetLength());
    return text.Str();
  }
  // The failure of a put and its message.
  HRESULT Fail(const char16_t* column, VARIANT value, std::u16string& message, bool required = false) {
    // A put that unexpectedly succeeds is not reported here; it returns S_OK, and the caller's
    // comparison of the code catches it.
    CBstr text;
    const HRESULT hr = PrepareFieldValue(*fields, CBstr(column), &value, text, required, -1, session.link);
    VariantClear(&value);
    message = TakeThreadErrorDescription();
    return hr;
  }

  ValuesSession session;
  std::shared_ptr<CSystemFields> fields;
};

// Pieces are split at semicolons, trimmed, and dropped when nothing is left. ";;a; ;b;" gives two
// empty pieces, a, a blank, b and an empty end, so "a;b" is stored.
TEST_F(PrepareFieldValueTest, MultiValueTextsKeepTheirNonEmptyTrimmedPieces) {
  struct Case {
    const char16_t* put;
    const char16_t* stored;
  } cases[] = {
      {u";;a; ;b;", u"a;b"},
      {u" a ;; b;c  ", u"a;b;c"},
      {u"one", u"one"},
  };
  for (const Case& c : cases) EXPECT_EQ(Put(u"BG_TAGS", Text(c.put)), c.stored) << CBstr(c.put).Str().size();
}

TEST_F(PrepareFieldValueTest, BlankValuesOfRequiredFieldsAreRefused) {
  std::u16string message;
  EXPECT_EQ(Fail(u"BG_SUMMARY", Text(u"   "), message, true), kRequired);
  EXPECT_EQ(message, u"Required field cannot be empty or contain only spaces.");
  // Only separators and blanks is blank too.
  EXPECT_EQ(Fail(u"BG_TAGS", Text(u"; ;;"), message, true), kRequired);
  // Not required: stored empty.
  EXPECT_EQ(Put(u"BG_SUMMARY", Text(u"  ")), u"");
  // A workflow assignment lets the one blank through.
  VARIANT blank = Text(u"");
  CBstr text;
  EXPECT_EQ(PrepareFieldValue(*fields, CBstr(u"BG_SUMMARY"), &blank, text, true, -1, session.link, true), S_OK);
  VariantClear(&blank);
  // A column the metadata does not know keeps its text.
  EXPECT_EQ(Put(u"BG_NOTHING", Text(u"x  ")), u"x");
}

// A user is looked up without regard to case and stored in the customization's spelling: "  BOB"
// is trimmed, found as BOB and stored as Bob. The [currentuser] token is kept as text and not
// replaced by the login's name.
TEST_F(PrepareFieldValueTest, UserNames) {
  EXPECT_EQ(Put(u"BG_RESPONSIBLE", Text(u"[currentuser]")), u"[currentuser]");
  EXPECT_EQ(Put(u"BG_RESPONSIBLE", Text(u"  BOB")), u"Bob");
  std::u16string message;
  EXPECT_EQ(Fail(u"BG_RESPONSIBLE", Text(u"carl"), message), kNotInList);
  EXPECT_EQ(message, u"carl is not in the users list");
  // A field restricted to another root is checked against that root's
  // list, not the users.
  session.values->AddList(5, {u"carl"});
  VARIANT value = Text(u"carl");
  CBstr text;
  // Root 5 takes the place of the default -1, so the call is made directly instead of through Put.
  EXPECT_EQ(PrepareFieldValue(*fields, CBstr(u"BG_RESPONSIBLE"), &value, text, false, 5, session.link), S_OK);
  VariantClear(&value);
  EXPECT_EQ(text.Str(), u"carl");
  // A filter takes an unknown user as it is.
  value = Text(u"carl");
  EXPECT_EQ(ConvertValueToText(*fields, CBstr(u"BG_RESPONSIBLE"), &value, text, false, -1, session.link, false), S_OK);
  // The value is checked here, not the text, which already holds carl from the call before and
  // would prove nothing.
  EXPECT_EQ(CBstr(value).Str(), u"carl");
  VariantClear(&value);
}

TEST_F(PrepareFieldValueTest, NumbersAreCheckedAndFloatsWrittenInvariant) {
  EXPECT_EQ(Put(u"BG_ESTIMATE", Text(u"12")), u"12");
  std::u16string message;
  EXPECT_EQ(Fail(u"BG_ESTIMATE", Text(u"12ab"), message), kBadValue);
  EXPECT_EQ(message, u"'12ab' is not a valid integer value.");
  // The text is all digits but exceeds 2147483647, the largest 32-bit integer, so it gets the
  // range message under the same code.
  EXPECT_EQ(Fail(u"BG_ESTIMATE", Text(u"12345678901"), message), kBadValue);
  EXPECT_EQ(message, u"'12345678901' is out of range for an integer value.");
  // This column is declared as a number like BG_ESTIMATE, yet its text is not checked as one.
  EXPECT_EQ(Put(u"TS_BASE_TEST_ID", Text(u"any text")), u"any text");

  EXPECT_EQ(Fail(u"BG_WEIGHT", Text(u"heavy"), message), kBadValue);
  EXPECT_EQ(message, u"'heavy' is not a valid float value.");
  qv::TextLocale comma;
  comma.decimalSeparator = u',';
  comma.thousandsSeparator = u'.';
  // The locale is installed only now, so the puts above are still read in the session's invariant
  // one.
  const qv::ScopedUserLocale german(comma);
  // The comma is read as the decimal sign, but a point is stored, so the stored text does not
  // depend on the user's locale.
  EXPECT_EQ(Put(u"BG_WEIGHT", Text(u"1,5")), u"1.5");
}

TEST_F(PrepareFieldValueTest, DatesTimesAndLengths) {
  // The invariant locale reads the month first, so this is the fifth of January, stored without
  // leading zeros.
  EXPECT_EQ(Put(u"BG_DETECTION_DATE", Text(u"01/05/2010")), u"2010-1-5");
  // A user field kept as text holds two-digit month and day.
  EXPECT_EQ(Put(u"BG_USER_01", Text(u"01/05/2010")), u"2010-01-05");
  EXPECT_EQ(Put(u"BG_CLOSED_AT", Text(u"01/05/2010")), u"2010-1-5");
  // The time is written whenever the put text has one. Midnight spelled out is stored as 0:0:0,
  // while the bare date above, the same moment, stays a date.
  EXPECT_EQ(Put(u"BG_CLOSED_AT", Text(u"01/05/2010 00:00:00")), u"2010-1-5 0:0:0");
  EXPECT_EQ(Put(u"BG_CLOSED_AT", Text(u"01/05/2010 13:04:05")), u"2010-1-5 13:4:5");
  // A time field pads each part to two digits, unlike the time part of BG_CLOSED_AT.
  EXPECT_EQ(Put(u"BG_TIME", Text(u"7:08:09")), u"07:08:09");
  std::u16string message;
  EXPECT_EQ(Fail(u"BG_TIME", Text(u"late"), message), kBadValue);
  EXPECT_EQ(message, u"Time syntax is incorrect.");
  // The field size is 10, so twelve characters are cut to ten without an error, and exactly ten
  // are kept whole.
  EXPECT_EQ(Put(u"BG_SUMMARY", Text(u"abcdefghijkl")), u"abcdefghij");
  EXPECT_EQ(Put(u"BG_SUMMARY", Text(u"abcdefghij")), u"abcdefghij");
}

TEST_F(PrepareFieldValueTest, ListValuesAreCheckedOnlyWhenListChecked) {
  EXPECT_EQ(Put(u"BG_SEVERITY", Text(u"High")), u"High");
  std::u16string message;
  EXPECT_EQ(Fail(u"BG_SEVERITY", Text(u"Urgent"), message), kNotInList);
  // The message names the field by its SF_USER_LABEL, not by its column.
  EXPECT_EQ(message, u"Field < Severity > requires a value from the corresponding list");
  // Each piece is checked by itself: Low is in the list but Mid is not, and one miss fails the
  // whole put.
  EXPECT_EQ(Fail(u"BG_PLATFORMS", Text(u"Low;Mid"), message), kNotInList);
  EXPECT_EQ(Put(u"BG_PLATFORMS", Text(u"Low;High")), u"Low;High");
  // A filter accepts it.
  VARIANT value = Text(u"Urgent");
  CBstr text(u"Urgent");
  // The last argument of false turns the list check off; the same value was refused above.
  EXPECT_EQ(ConvertValueToText(*fields, CBstr(u"BG_SEVERITY"), &value, text, false, -1, session.link, false), S_OK);
  VariantClear(&value);
  // A list id below -1 is not verified.
  EXPECT_EQ(Put(u"BG_PRIORITY", Text(u"anything")), u"anything");
}

TEST_F(PrepareFieldValueTest, ReferenceNamesAndRequirementTypes) {
  VARIANT value = Text(u"Lamp");
  CBstr text;
  // The name is looked up in PRODUCTS and the variant itself becomes the number 3. Put works on
  // its own copy, so only a direct call can show this change.
  ASSERT_EQ(PrepareFieldValue(*fields, CBstr(u"BG_PRODUCT"), &value, text, false, -1, session.link), S_OK);
  EXPECT_EQ(value.vt, VT_I4);
  EXPECT_EQ(value.lVal, 3);
  EXPECT_EQ(text.Str(), u"3");
  VariantClear(&value);
  // A name nobody knows stays, and is then no number.
  std::u16string message;
  // The failed lookup of Chair is not reported as such; the error comes from the number check that
  // follows.
  EXPECT_EQ(Fail(u"BG_PRODUCT", Text(u"Chair"), message), kBadValue);

  EXPECT_EQ(Put(u"RQ_TYPE_ID", Long(101)), u"101");
  EXPECT_EQ(Fail(u"RQ_TYPE_ID", Text(u"Folder"), message), kUnknownType);
  EXPECT_EQ(message, u"The specified type <Folder> does not exist.");
  // A number is checked against the known types as well, and 7 is not among them, while 101 is.
  EXPECT_EQ(Fail(u"RQ_TYPE_ID", Long(7), message), kUnknownType);
}

// The reference is replaced by a plain value, so the variant no longer points at the caller's
// flag. The boolean comes back as a 16-bit integer with the same bits, -1 for VARIANT_TRUE.
// Neither form owns memory, so nothing needs clearing.
TEST_F(PrepareFieldValueTest, ValuesByReferenceAreReadThrough) {
  VARIANT_BOOL flag = VARIANT_TRUE;
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_BOOL | VT_BYREF;
  value.pboolVal = &flag;
  CBstr text;
  ASSERT_EQ(PrepareFieldValue(*fields, CBstr(u"BG_SUMMARY"), &value, text, false, -1, session.link), S_OK);
  EXPECT_EQ(value.vt, VT_I2);
  EXPECT_EQ(value.iVal, VARIANT_TRUE);
}

}  // namespace
