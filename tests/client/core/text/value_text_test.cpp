/*
 * Pins the small conversions between text and other values: wide text to LONG, yes/no flags to and
 * from VARIANT_BOOL, a number as a BSTR variant, UTF-16 to UTF-8 and back, and printf-style
 * formatting. The tests call the helpers directly and share no state. Null input is tried in each
 * of them beside ordinary text.
 */
#include "client/core/text/value_text.h"

#include <gtest/gtest.h>

#include "client/core/text/narrow_text.h"
#include "platform/automation/bstr.h"

namespace {

TEST(ValueText, StrToLongReadsLikeTheStandardConversion) {
  struct Case {
    const char16_t* text;
    LONG expected;
  } cases[] = {
      {nullptr, 0},       {u"", 0},          {u"42", 42},
      {u"  -17x", -17},   {u"+5", 5},        {u"abc", 0},
      {u"\t\n12", 12},    {u"99999999999", 2147483647},
      {u"-99999999999", -2147483647 - 1},    {u"-2147483648", -2147483647 - 1},
  };
  for (const Case& c : cases) EXPECT_EQ(StrToLong(c.text), c.expected) << (c.text ? "text" : "null");
}

TEST(ValueText, Flags) {
  EXPECT_EQ(IsYesVariantBool(u"y"), VARIANT_TRUE);
  EXPECT_EQ(IsYesVariantBool(u"Y"), VARIANT_TRUE);
  EXPECT_EQ(IsYesVariantBool(u"Yes"), VARIANT_FALSE);
  EXPECT_EQ(IsYesVariantBool(nullptr), VARIANT_FALSE);
  EXPECT_EQ(BoolToYN(VARIANT_TRUE).View(), u"Y");
  // VARIANT_TRUE is -1, so 1 checks that another nonzero value also counts as true.
  EXPECT_EQ(BoolToYN(1).View(), u"Y");
  EXPECT_EQ(BoolToYN(VARIANT_FALSE).View(), u"N");

  VARIANT v = LongToVariantText(-3);
  EXPECT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(qv::BstrView(v.bstrVal), u"-3");
  VariantClear(&v);
}

TEST(NarrowText, Utf8BothWays) {
  const CUtf8String none(static_cast<const OLECHAR*>(nullptr));
  EXPECT_EQ(none.Get(), nullptr);
  // The second character is a surrogate pair in UTF-16 and must become one four-byte sequence, not
  // two three-byte ones.
  const CUtf8String some(u"\u00e9\U0001F600");
  EXPECT_STREQ(some.Get(), "\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(Utf8ToCString("\xC3\xA9").View(), u"\u00e9");
  EXPECT_TRUE(Utf8ToCString(nullptr).IsEmpty());
}

TEST(NarrowText, FormatGrowsBeyondTheFirstBuffer) {
  const std::string long_text(1000, 'x');
  EXPECT_EQ(FormatNarrow("%s-%d", long_text.c_str(), 7), long_text + "-7");
  EXPECT_EQ(FormatNarrow(nullptr), "");
}

}  // namespace
