/*
 * Exercises the conversions between text and BOOL, DATE, LONG, double and CY values, and the
 * ordering of BSTRs, by comparing both the HRESULT and the value written. Conversions that produce
 * a BSTR are asserted first and their result then goes to Take, which copies the text out and
 * frees the string, so a failed call ends the test before its output is used. Separators depend on
 * the LCID and the user locale, which one test swaps through a scoped object.
 */
#include <gtest/gtest.h>

#include "platform/automation/locale.h"
#include "platform/automation/variant_convert.h"
#include "tests/platform/automation/variant_fixtures.h"

namespace qv::testing {
namespace {

// Consumes b: the text is copied before the string is freed, so the result outlives it and the
// caller must not free or read b again.
std::u16string Take(BSTR b) {
  std::u16string text(BstrView(b));
  SysFreeString(b);
  return text;
}

TEST(VarConvertTest, BoolWordsWhateverTheFlags) {
  BSTR b = nullptr;
  ASSERT_EQ(VarBstrFromBool(VARIANT_TRUE, LOCALE_USER_DEFAULT, 0, &b), S_OK);
  EXPECT_EQ(Take(b), u"True");
  ASSERT_EQ(VarBstrFromBool(VARIANT_FALSE, LOCALE_USER_DEFAULT, VAR_LOCALBOOL, &b), S_OK);
  EXPECT_EQ(Take(b), u"False");
  // 1 is not VARIANT_TRUE, which is -1, yet any nonzero value has to read as true.
  ASSERT_EQ(VarBstrFromBool(1, LOCALE_USER_DEFAULT, 0, &b), S_OK);
  EXPECT_EQ(Take(b), u"True");
}

TEST(VarConvertTest, DateFlagsSelectThePart) {
  // Month 3 and day 2 differ and are both below ten, so a swapped order or a dropped leading zero
  // would show in the text.
  const DATE when = CalendarDate(2015, 3, 2, 7, 5, 9);
  struct Case {
    ULONG flags;
    const char16_t* text;
  } cases[] = {
      {0, u"03/02/2015 07:05:09"},
      {VAR_DATEVALUEONLY, u"03/02/2015"},
      {VAR_TIMEVALUEONLY, u"07:05:09"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags);
    BSTR b = nullptr;
    ASSERT_EQ(VarBstrFromDate(when, LOCALE_USER_DEFAULT, c.flags, &b), S_OK);
    EXPECT_EQ(Take(b), c.text);
  }

  DATE d = -1;
  ASSERT_EQ(VarDateFromStr(u"2015-03-02 07:05:09", LOCALE_SYSTEM_DEFAULT, VAR_DATEVALUEONLY, &d), S_OK);
  EXPECT_EQ(d, CalendarDate(2015, 3, 2));
  ASSERT_EQ(VarDateFromStr(u"2015-03-02 07:05:09", LOCALE_SYSTEM_DEFAULT, VAR_TIMEVALUEONLY, &d), S_OK);
  // 7:05:09 is 25509 seconds of the 86400 in a day, about 0.2952; the comparison allows for
  // rounding in the last bits.
  EXPECT_DOUBLE_EQ(d, (7 * 3600 + 5 * 60 + 9) / 86400.0);
  // A time alone has no date part: the date-only reading gives day zero.
  ASSERT_EQ(VarDateFromStr(u"07:05:09", LOCALE_SYSTEM_DEFAULT, VAR_DATEVALUEONLY, &d), S_OK);
  EXPECT_EQ(d, 0.0);
}

TEST(VarConvertTest, TextToNumbersAndBack) {
  LONG l = 0;
  EXPECT_EQ(VarI4FromStr(u"-2,147,483,648", LOCALE_USER_DEFAULT, 0, &l), S_OK);
  // Written as a subtraction because 2147483648 does not fit an int, so the plain literal would
  // have a wider type.
  EXPECT_EQ(l, -2147483647 - 1);
  EXPECT_EQ(VarI4FromStr(u"2147483648", LOCALE_USER_DEFAULT, 0, &l), DISP_E_OVERFLOW);
  EXPECT_EQ(VarI4FromStr(u"two", LOCALE_USER_DEFAULT, 0, &l), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(VarI4FromStr(nullptr, LOCALE_USER_DEFAULT, 0, &l), E_INVALIDARG);
  double r = 0;
  EXPECT_EQ(VarR8FromStr(u"1.25e-1", LOCALE_USER_DEFAULT, 0, &r), S_OK);
  EXPECT_EQ(r, 0.125);
  CY cy{};
  EXPECT_EQ(VarCyFromStr(u"-922337203685477.5808", LOCALE_USER_DEFAULT, 0, &cy), S_OK);
  // CY counts ten-thousandths, so the text becomes -9223372036854775808, the lowest LONGLONG. The
  // same digits without the sign are one above the highest and overflow.
  EXPECT_EQ(cy.int64, std::numeric_limits<LONGLONG>::min());
  EXPECT_EQ(VarCyFromStr(u"922337203685477.5808", LOCALE_USER_DEFAULT, 0, &cy), DISP_E_OVERFLOW);
  VARIANT_BOOL flag = 0;
  EXPECT_EQ(VarBoolFromStr(u"TRUE", LOCALE_USER_DEFAULT, 0, &flag), S_OK);
  EXPECT_EQ(flag, VARIANT_TRUE);

  BSTR b = nullptr;
  ASSERT_EQ(VarBstrFromI4(-17, LOCALE_USER_DEFAULT, 0, &b), S_OK);
  EXPECT_EQ(Take(b), u"-17");
  ASSERT_EQ(VarBstrFromR8(2.5, LOCALE_USER_DEFAULT, 0, &b), S_OK);
  EXPECT_EQ(Take(b), u"2.5");
  EXPECT_EQ(VarBstrFromR8(2.5, LOCALE_USER_DEFAULT, 0, nullptr), E_INVALIDARG);
}

TEST(VarConvertTest, InvariantLcidIgnoresTheUserLocale) {
  TextLocale comma;
  comma.decimalSeparator = u',';
  comma.thousandsSeparator = u'.';
  ScopedUserLocale scope(comma);
  double r = 0;
  ASSERT_EQ(VarR8FromStr(u"1,5", LOCALE_USER_DEFAULT, 0, &r), S_OK);
  EXPECT_EQ(r, 1.5);
  ASSERT_EQ(VarR8FromStr(u"1,5", LOCALE_INVARIANT, 0, &r), S_OK);
  // Under the invariant locale the comma is a thousands separator and is skipped without regard to
  // group size, so "1,5" reads as 15.
  EXPECT_EQ(r, 15);
  BSTR b = nullptr;
  ASSERT_EQ(VarBstrFromR8(0.5, LOCALE_INVARIANT, 0, &b), S_OK);
  EXPECT_EQ(Take(b), u"0.5");
}

TEST(VarConvertTest, TextComparison) {
  BSTR a = AllocBstr(u"abc");
  BSTR upper = AllocBstr(u"ABC");
  BSTR empty = AllocBstr(u"");
  BSTR longer = AllocBstr(u"abcd");
  EXPECT_EQ(VarBstrCmp(a, a, LOCALE_USER_DEFAULT, 0), VARCMP_EQ);
  EXPECT_EQ(VarBstrCmp(upper, a, LOCALE_USER_DEFAULT, 0), VARCMP_LT);
  EXPECT_EQ(VarBstrCmp(a, upper, LOCALE_USER_DEFAULT, 0), VARCMP_GT);
  EXPECT_EQ(VarBstrCmp(a, upper, LOCALE_USER_DEFAULT, NORM_IGNORECASE), VARCMP_EQ);
  EXPECT_EQ(VarBstrCmp(a, longer, LOCALE_USER_DEFAULT, 0), VARCMP_LT);
  // A null BSTR counts as an empty string.
  EXPECT_EQ(VarBstrCmp(nullptr, empty, LOCALE_USER_DEFAULT, 0), VARCMP_EQ);
  for (BSTR b : {a, upper, empty, longer}) SysFreeString(b);
}

}  // namespace
}  // namespace qv::testing
