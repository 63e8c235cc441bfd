// Stored field texts turned into the values clients read.
#include <gtest/gtest.h>

#include "client/framework/field_values/field_value_text.h"
#include "tests/client/framework/field_values/field_values_fixture.h"

namespace {

using qv::testing::Field;
using qv::testing::ValuesSession;

class TextToValueTest : public ::testing::Test {
 protected:
  // BG_USER_02 declares its number type only in SF_USER_COLUMN_TYPE. LN_ENTITY_TYPE is given no
  // extra property, so none of them can be what asks for the table label it reads as.
  TextToValueTest() {
    session.customization->rows = {
        Field(u"BG_ESTIMATE", u"BUG", {{u"SF_COLUMN_TYPE", u"number"}}),
        Field(u"BG_WEIGHT", u"BUG", {{u"SF_COLUMN_TYPE", u"float"}}),
        Field(u"BG_TIME", u"BUG", {{u"SF_COLUMN_TYPE", u"time"}}),
        Field(u"BG_USER_02", u"BUG", {{u"SF_USER_COLUMN_TYPE", u"number"}}),
        Field(u"BG_MEMO", u"BUG", {{u"SF_COLUMN_TYPE", u"memo"}}),
        Field(u"BG_PRODUCT", u"BUG",
              {{u"SF_REFERENCE_TABLE", u"PRODUCTS"}, {u"SF_REFERENCE_ID_COLUMN", u"PR_ID"},
               {u"SF_REFERENCE_NAME_COLUMN", u"PR_NAME"}, {u"SF_COLUMN_TYPE", u"number"}}),
        Field(u"BG_FOLDER", u"BUG", {{u"SF_IS_BY_CODE", u"Y"}, {u"SF_ROOT_ID", u"x1"}}),
        Field(u"LN_ENTITY_TYPE", u"LINK", {}),
    };
    session.values->references[u"PRODUCTS"] = {{3, u"Lamp"}};
    session.values->tableLabels = {{u"BUG", u"Defect"}};
    fields = session.Metadata();
  }

  // The value read, with the result expected.
  VARIANT Read(const char16_t* column, const char16_t* text, HRESULT expected = S_OK) {
    VARIANT value;
    VariantInit(&value);
    // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and does not
    // compile in a function that returns one. The caller owns the result and clears it when it
    // holds text.
    EXPECT_EQ(ConvertTextToValue(*fields, CBstr(column), CBstr(text), session.link, &value), expected);
    return value;
  }

  ValuesSession session;
  std::shared_ptr<CSystemFields> fields;
};

TEST_F(TextToValueTest, ValuesByStorageType) {
  VARIANT value = Read(u"BG_ESTIMATE", u"42  ");
  EXPECT_EQ(value.vt, VT_I4);
  EXPECT_EQ(value.lVal, 42);
  // Above 2147483647 a number no longer fits VT_I4 and is read as VT_I8.
  value = Read(u"BG_ESTIMATE", u"12345678901");
  EXPECT_EQ(value.vt, VT_I8);
  EXPECT_EQ(value.llVal, 12345678901LL);
  VariantClear(&value);
  // Text that is no number is kept as text, and the read still succeeds.
  value = Read(u"BG_ESTIMATE", u"many");
  EXPECT_EQ(CBstr(value).Str(), u"many");
  VariantClear(&value);
  // A user field kept as text reads by its declared type.
  value = Read(u"BG_USER_02", u"7");
  EXPECT_EQ(value.vt, VT_I4);

  // Floats are stored invariant, whatever the user's locale.
  qv::TextLocale comma;
  // With these separators a parse by the user's locale would take the point in "1.5" for a
  // thousands mark. The locale stays in force to the end of the test, so the reads below run under
  // it too.
  comma.decimalSeparator = u',';
  comma.thousandsSeparator = u'.';
  const qv::ScopedUserLocale german(comma);
  value = Read(u"BG_WEIGHT", u"1.5");
  EXPECT_EQ(value.vt, VT_R8);
  EXPECT_EQ(value.dblVal, 1.5);
  value = Read(u"BG_TIME", u"07:08:09");
  EXPECT_EQ(CBstr(value).Str(), u"07:08:09");
  VariantClear(&value);
  value = Read(u"BG_MEMO", u"text  ");
  EXPECT_EQ(CBstr(value).Str(), u"text");
  VariantClear(&value);
  // A column without a description is read as text, with its trailing blanks cut.
  value = Read(u"BG_UNKNOWN", u"as is ");
  EXPECT_EQ(CBstr(value).Str(), u"as is");
  VariantClear(&value);
}

TEST_F(TextToValueTest, ReferencesLabelsAndByCodeFields) {
  VARIANT value = Read(u"BG_PRODUCT", u"3");
  EXPECT_EQ(CBstr(value).Str(), u"Lamp");
  VariantClear(&value);
  // An id nobody knows reads as the number it is.
  value = Read(u"BG_PRODUCT", u"4");
  EXPECT_EQ(value.vt, VT_I4);
  value = Read(u"LN_ENTITY_TYPE", u"BUG");
  EXPECT_EQ(CBstr(value).Str(), u"Defect");
  VariantClear(&value);
  // A root that is no number leaves the value untouched.
  VariantInit(&value);
  // VT_I2 is a type none of the reads in these tests gives, so finding it again shows that no
  // result was written; S_FALSE alone would not tell.
  value.vt = VT_I2;
  EXPECT_EQ(ConvertTextToValue(*fields, CBstr(u"BG_FOLDER"), CBstr(u"5"), session.link, &value), S_FALSE);
  EXPECT_EQ(value.vt, VT_I2);
}

}  // namespace
