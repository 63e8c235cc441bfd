/*
 * Pins down how VariantChangeType converts between VARIANT types, and which error it gives when it
 * can't. Most tests hand a table of ConversionCase rows to RunTable, which builds the source,
 * converts it and compares type and value through Describe. Tests about locales install a
 * TextLocale through ScopedUserLocale before running their table, since VariantChangeType takes no
 * locale argument. The later tests work on single Vars and cover references, in-place conversion,
 * objects and arrays. There the lifetime of the referenced data and the reference counts matter as
 * much as the converted value.
 */
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "platform/automation/locale.h"
#include "platform/automation/safearray.h"
#include "platform/automation/variant.h"
#include "tests/platform/automation/variant_fixtures.h"

namespace qv::testing {
namespace {

// One table row. Source and expected value are functions rather than values, so a Var is built
// when its row runs and is released at the end of that row.
struct ConversionCase {
  const char* name;
  std::function<Var()> source;
  VARTYPE target;
  USHORT flags;
  HRESULT expectedHr;
  std::function<Var()> expected;  // ignored when expectedHr fails
};

// Runs each row with a fresh destination. Comparing the Describe texts checks the type tag
// together with the value, so I2(5) would not pass for I4(5), and a mismatch prints readably.
void RunTable(const std::vector<ConversionCase>& cases) {
  for (const ConversionCase& c : cases) {
    SCOPED_TRACE(c.name);
    Var source = c.source();
    Var result;
    const HRESULT hr = VariantChangeType(result.p(), source.p(), c.flags, c.target);
    EXPECT_EQ(hr, c.expectedHr) << Describe(source.get());
    // Both codes must be successes before expected() is called, because failing rows carry a
    // placeholder there. In the other branch the destination must still be VT_EMPTY, which also
    // catches a conversion that succeeds where a failure was expected.
    if (SUCCEEDED(c.expectedHr) && SUCCEEDED(hr)) {
      Var expected = c.expected();
      EXPECT_EQ(Describe(result.get()), Describe(expected.get()));
    } else {
      EXPECT_EQ(result.get().vt, VT_EMPTY) << "a failed conversion wrote the destination";
    }
  }
}

constexpr HRESULT kMismatch = DISP_E_TYPEMISMATCH;
constexpr HRESULT kOverflow = DISP_E_OVERFLOW;
// Fills the expected column of failing rows, where RunTable does not call it.
const auto kNone = [] { return Var(); };

// Two kinds of failure are kept apart: text that is not a number at all gives a type mismatch,
// while a well-formed number that the target can't hold gives an overflow. Blanks may surround the
// number but not split it. Text that is empty, blank or a null BSTR is a mismatch and not zero,
// unlike VT_EMPTY, which converts to 0.
TEST(VariantChangeTypeTest, TextToNumbers) {
  // Integers must not pass through a double: 9223372036854775807 would become 2^63 and be refused
  // as I8. Hex digits are the bits of the target, so &HFFFF as I2 has all sixteen bits set and is
  // -1, while &H10000 needs a seventeenth bit and overflows. A real has no such width, so the
  // narrowest integer that fits is taken and &HFFFF again gives -1. For reals, too large is an
  // overflow (1e400), but too small becomes zero (1e-400).
  RunTable({
      {"plain", [] { return Str(u"42"); }, VT_I4, 0, S_OK, [] { return I4(42); }},
      {"blanks around", [] { return Str(u" \t12 "); }, VT_I4, 0, S_OK, [] { return I4(12); }},
      {"sign", [] { return Str(u"-7"); }, VT_I2, 0, S_OK, [] { return I2(-7); }},
      {"thousands", [] { return Str(u"1,234,567"); }, VT_I4, 0, S_OK, [] { return I4(1234567); }},
      {"exponent", [] { return Str(u"1.5E+2"); }, VT_R8, 0, S_OK, [] { return R8(150); }},
      {"exponent to integer", [] { return Str(u"1e3"); }, VT_I4, 0, S_OK, [] { return I4(1000); }},
      {"fraction only", [] { return Str(u".5"); }, VT_R8, 0, S_OK, [] { return R8(0.5); }},
      {"hex", [] { return Str(u"&HFF"); }, VT_I4, 0, S_OK, [] { return I4(255); }},
      {"hex lower case", [] { return Str(u"&hff"); }, VT_UI1, 0, S_OK, [] { return UI1(255); }},
      {"hex is a bit pattern of the target", [] { return Str(u"&HFFFF"); }, VT_I2, 0, S_OK,
       [] { return I2(-1); }},
      {"hex too wide for the target", [] { return Str(u"&H10000"); }, VT_I2, 0, kOverflow, kNone},
      {"hex to real takes the narrowest width", [] { return Str(u"&HFFFF"); }, VT_R8, 0, S_OK,
       [] { return R8(-1); }},
      {"octal", [] { return Str(u"&O17"); }, VT_I4, 0, S_OK, [] { return I4(15); }},
      {"I8 maximum is exact", [] { return Str(u"9223372036854775807"); }, VT_I8, 0, S_OK,
       [] { return I8(std::numeric_limits<LONGLONG>::max()); }},
      {"I8 one more", [] { return Str(u"9223372036854775808"); }, VT_I8, 0, kOverflow, kNone},
      {"UI8 maximum is exact", [] { return Str(u"18446744073709551615"); }, VT_UI8, 0, S_OK,
       [] { return UI8(std::numeric_limits<ULONGLONG>::max()); }},
      {"I4 out of range", [] { return Str(u"3000000000"); }, VT_I4, 0, kOverflow, kNone},
      {"UI4 negative", [] { return Str(u"-1"); }, VT_UI4, 0, kOverflow, kNone},
      {"R8 out of range", [] { return Str(u"1e400"); }, VT_R8, 0, kOverflow, kNone},
      {"R8 tiny is zero", [] { return Str(u"1e-400"); }, VT_R8, 0, S_OK, [] { return R8(0); }},
      {"R4 out of range", [] { return Str(u"1e39"); }, VT_R4, 0, kOverflow, kNone},
      {"huge digits to integer", [] { return Str(u"1e50"); }, VT_I8, 0, kOverflow, kNone},
      {"letters", [] { return Str(u"abc"); }, VT_I4, 0, kMismatch, kNone},
      {"empty text", [] { return Str(u""); }, VT_I4, 0, kMismatch, kNone},
      {"blank text", [] { return Str(u"   "); }, VT_R8, 0, kMismatch, kNone},
      {"trailing garbage", [] { return Str(u"12abc"); }, VT_I4, 0, kMismatch, kNone},
      {"inner blank", [] { return Str(u"1 2"); }, VT_I4, 0, kMismatch, kNone},
      {"double sign", [] { return Str(u"--1"); }, VT_I4, 0, kMismatch, kNone},
      {"bare exponent", [] { return Str(u"1e"); }, VT_R8, 0, kMismatch, kNone},
      {"bare hex prefix", [] { return Str(u"&H"); }, VT_I4, 0, kMismatch, kNone},
      {"bad hex digit", [] { return Str(u"&HG"); }, VT_I4, 0, kMismatch, kNone},
      {"leading separator", [] { return Str(u",5"); }, VT_I4, 0, kMismatch, kNone},
      {"null BSTR is empty text", [] { return Make(VT_BSTR, [](VARIANT& v) { v.bstrVal = nullptr; }); },
       VT_R8, 0, kMismatch, kNone},
      {"null BSTR to text", [] { return Make(VT_BSTR, [](VARIANT& v) { v.bstrVal = nullptr; }); },
       VT_BSTR, 0, S_OK, [] { return Make(VT_BSTR, [](VARIANT& v) { v.bstrVal = nullptr; }); }},
  });
}

TEST(VariantChangeTypeTest, RealsRoundHalfToEven) {
  // Text is rounded from its own digits: 2.50000000000000000001 would be exactly 2.5 as a double
  // and give 2, but the expected result is 3. Cy takes ten-thousandths, so 25000 is 2.5. On the
  // way to currency the tie is at the fifth decimal: 0.00005 is half a unit and goes to 0, 0.00015
  // is one and a half and goes to 2. NaN counts as an overflow, not a mismatch.
  RunTable({
      {"2.5 down", [] { return R8(2.5); }, VT_I4, 0, S_OK, [] { return I4(2); }},
      {"3.5 up", [] { return R8(3.5); }, VT_I4, 0, S_OK, [] { return I4(4); }},
      {"-2.5", [] { return R8(-2.5); }, VT_I4, 0, S_OK, [] { return I4(-2); }},
      {"-0.5", [] { return R8(-0.5); }, VT_I2, 0, S_OK, [] { return I2(0); }},
      {"above half", [] { return R8(2.5000001); }, VT_I4, 0, S_OK, [] { return I4(3); }},
      {"text 2.5", [] { return Str(u"2.5"); }, VT_I4, 0, S_OK, [] { return I4(2); }},
      {"text 3.5", [] { return Str(u"3.5"); }, VT_UI1, 0, S_OK, [] { return UI1(4); }},
      {"text just above half", [] { return Str(u"2.50000000000000000001"); }, VT_I4, 0, S_OK,
       [] { return I4(3); }},
      {"rounds into overflow", [] { return R8(2147483647.5); }, VT_I4, 0, kOverflow, kNone},
      {"rounds below the limit", [] { return R8(2147483647.4); }, VT_I4, 0, S_OK,
       [] { return I4(2147483647); }},
      {"lowest I4 by half to even", [] { return R8(-2147483648.5); }, VT_I4, 0, S_OK,
       [] { return I4(std::numeric_limits<LONG>::min()); }},
      {"2^63 does not fit I8", [] { return R8(9223372036854775808.0); }, VT_I8, 0, kOverflow, kNone},
      {"NaN", [] { return R8(std::nan("")); }, VT_I4, 0, kOverflow, kNone},
      {"R8 beyond R4", [] { return R8(1e300); }, VT_R4, 0, kOverflow, kNone},
      {"currency 2.5", [] { return Cy(25000); }, VT_I4, 0, S_OK, [] { return I4(2); }},
      {"currency -3.5", [] { return Cy(-35000); }, VT_I4, 0, S_OK, [] { return I4(-4); }},
      {"text to currency", [] { return Str(u"1.23456"); }, VT_CY, 0, S_OK, [] { return Cy(12346); }},
      {"text to currency half", [] { return Str(u"0.00005"); }, VT_CY, 0, S_OK, [] { return Cy(0); }},
      {"text to currency odd half", [] { return Str(u"0.00015"); }, VT_CY, 0, S_OK,
       [] { return Cy(2); }},
      {"integer out of UI1", [] { return I4(256); }, VT_UI1, 0, kOverflow, kNone},
      {"negative to UI1", [] { return I4(-1); }, VT_UI1, 0, kOverflow, kNone},
      {"negative to I1", [] { return I2(-128); }, VT_I1, 0, S_OK, [] { return I1(-128); }},
      {"UI8 above I8", [] { return UI8(1ull << 63); }, VT_I8, 0, kOverflow, kNone},
  });
}

// True converts to -1, not 1, both as a number and as number text. In the other direction a value
// is compared with zero before any rounding; 0.25 would otherwise round to 0 and turn false.
TEST(VariantChangeTypeTest, Booleans) {
  // VARIANT_ALPHABOOL changes the text output from "-1" and "0" to the words. Reading accepts both
  // forms without the flag: the words in any case and with blanks around them, or else a number
  // compared with zero. Other words are a mismatch.
  RunTable({
      {"true is -1", [] { return Bool(true); }, VT_I4, 0, S_OK, [] { return I4(-1); }},
      {"false is 0", [] { return Bool(false); }, VT_R8, 0, S_OK, [] { return R8(0); }},
      {"true as number text", [] { return Bool(true); }, VT_BSTR, 0, S_OK, [] { return Str(u"-1"); }},
      {"false as number text", [] { return Bool(false); }, VT_BSTR, 0, S_OK, [] { return Str(u"0"); }},
      {"true as word", [] { return Bool(true); }, VT_BSTR, VARIANT_ALPHABOOL, S_OK,
       [] { return Str(u"True"); }},
      {"false as word", [] { return Bool(false); }, VT_BSTR, VARIANT_ALPHABOOL, S_OK,
       [] { return Str(u"False"); }},
      {"non-zero is true", [] { return I4(2); }, VT_BOOL, 0, S_OK, [] { return Bool(true); }},
      {"fraction is true", [] { return R8(0.25); }, VT_BOOL, 0, S_OK, [] { return Bool(true); }},
      {"zero is false", [] { return R8(0); }, VT_BOOL, 0, S_OK, [] { return Bool(false); }},
      {"word True", [] { return Str(u"True"); }, VT_BOOL, 0, S_OK, [] { return Bool(true); }},
      {"word in other case", [] { return Str(u" fALSE "); }, VT_BOOL, 0, S_OK, [] { return Bool(false); }},
      {"number text", [] { return Str(u"2"); }, VT_BOOL, 0, S_OK, [] { return Bool(true); }},
      {"zero text", [] { return Str(u"0.0"); }, VT_BOOL, 0, S_OK, [] { return Bool(false); }},
      {"other words", [] { return Str(u"yes"); }, VT_BOOL, 0, kMismatch, kNone},
      {"bool to bool keeps", [] { return Bool(true); }, VT_BOOL, 0, S_OK, [] { return Bool(true); }},
  });
}

// Empty and Null behave differently. Empty stands for the zero of the target: 0, an empty string,
// False or day zero. Null converts to nothing but Null, and an error code likewise to nothing but
// an error.
TEST(VariantChangeTypeTest, EmptyNullAndError) {
  // DISP_E_BADVARTYPE is about the type code itself: a target that can't be converted to, such as
  // VT_DECIMAL, the code 15 or a VT_BYREF type, or a source with an unused code.
  // DISP_E_TYPEMISMATCH means that both types are known but have no conversion between them.
  RunTable({
      {"empty to number", [] { return Empty(); }, VT_I4, 0, S_OK, [] { return I4(0); }},
      {"empty to text", [] { return Empty(); }, VT_BSTR, 0, S_OK, [] { return Str(u""); }},
      {"empty to bool", [] { return Empty(); }, VT_BOOL, 0, S_OK, [] { return Bool(false); }},
      {"empty to date", [] { return Empty(); }, VT_DATE, 0, S_OK, [] { return Date(0); }},
      {"null to number", [] { return Null(); }, VT_I4, 0, kMismatch, kNone},
      {"null to text", [] { return Null(); }, VT_BSTR, 0, kMismatch, kNone},
      {"null to bool", [] { return Null(); }, VT_BOOL, 0, kMismatch, kNone},
      {"null to empty", [] { return Null(); }, VT_EMPTY, 0, kMismatch, kNone},
      {"null to null", [] { return Null(); }, VT_NULL, 0, S_OK, [] { return Null(); }},
      {"error to number", [] { return Error(5); }, VT_I4, 0, kMismatch, kNone},
      {"number to error", [] { return I4(5); }, VT_ERROR, 0, kMismatch, kNone},
      {"error to error", [] { return Error(5); }, VT_ERROR, 0, S_OK, [] { return Error(5); }},
      {"number to empty", [] { return I4(5); }, VT_EMPTY, 0, kMismatch, kNone},
      {"to a decimal", [] { return I4(5); }, VT_DECIMAL, 0, DISP_E_BADVARTYPE, kNone},
      {"to an unused code", [] { return I4(5); }, 15, 0, DISP_E_BADVARTYPE, kNone},
      {"to a reference", [] { return I4(5); }, VT_BYREF | VT_I4, 0, DISP_E_BADVARTYPE, kNone},
      {"from an unused code", [] { return Raw(15); }, VT_I4, 0, DISP_E_BADVARTYPE, kNone},
  });
}

// Reals are written with at most 15 significant digits. 0.1 + 0.2 is 0.30000000000000004 as a
// double and is written as 0.3, and 1E+20 switches to an exponent because it would need 21 digits.
// Negative zero loses its sign.
TEST(VariantChangeTypeTest, NumbersToText) {
  // 64-bit integers keep all their digits, so they can't share the 15-digit path of reals. A float
  // needs fewer digits than a double: 0.1f widened to double would show as 0.100000001490116.
  // Cy(-1) is -0.0001, whose whole part is 0, so the minus sign can't come from the whole part.
  // The string with an embedded null has length 3, and copying it up to the terminator would cut
  // it to one character.
  RunTable({
      {"integer", [] { return I4(-123); }, VT_BSTR, 0, S_OK, [] { return Str(u"-123"); }},
      {"UI8 maximum", [] { return UI8(std::numeric_limits<ULONGLONG>::max()); }, VT_BSTR, 0, S_OK,
       [] { return Str(u"18446744073709551615"); }},
      {"I8 minimum", [] { return I8(std::numeric_limits<LONGLONG>::min()); }, VT_BSTR, 0, S_OK,
       [] { return Str(u"-9223372036854775808"); }},
      {"I1", [] { return I1(-5); }, VT_BSTR, 0, S_OK, [] { return Str(u"-5"); }},
      {"real", [] { return R8(-1.5); }, VT_BSTR, 0, S_OK, [] { return Str(u"-1.5"); }},
      {"real keeps 15 digits", [] { return R8(0.1 + 0.2); }, VT_BSTR, 0, S_OK, [] { return Str(u"0.3"); }},
      {"third", [] { return R8(1.0 / 3); }, VT_BSTR, 0, S_OK, [] { return Str(u"0.333333333333333"); }},
      {"large real", [] { return R8(1e20); }, VT_BSTR, 0, S_OK, [] { return Str(u"1E+20"); }},
      {"negative zero", [] { return R8(-0.0); }, VT_BSTR, 0, S_OK, [] { return Str(u"0"); }},
      {"float", [] { return R4(0.1f); }, VT_BSTR, 0, S_OK, [] { return Str(u"0.1"); }},
      {"currency", [] { return Cy(15000); }, VT_BSTR, 0, S_OK, [] { return Str(u"1.5"); }},
      {"negative currency", [] { return Cy(-1); }, VT_BSTR, 0, S_OK, [] { return Str(u"-0.0001"); }},
      {"whole currency", [] { return Cy(120000); }, VT_BSTR, 0, S_OK, [] { return Str(u"12"); }},
      {"text stays text", [] { return Str(std::u16string_view(u"a\0b", 3)); }, VT_BSTR, 0, S_OK,
       [] { return Str(std::u16string_view(u"a\0b", 3)); }},
  });
}

// The written form depends on which parts are present. A date at midnight is written without a
// time, and day zero, 1899-12-30, is written as a time alone, so DATE 0 becomes "00:00:00" and not
// a date.
TEST(VariantChangeTypeTest, Dates) {
  // Day 42065, the number used in the rows that convert between dates and plain numbers.
  const DATE march2 = CalendarDate(2015, 3, 2);
  const DATE march2At705 = CalendarDate(2015, 3, 2, 7, 5, 9);
  // The default order is month first, so 13/02/2015 fails rather than being read as 13 February; a
  // leading four-digit year is accepted as well. Two-digit years fall in 1930 to 2029: 29 is 2029
  // and 30 is 1930. 7:05 PM is 19 * 60 + 5 = 1145 of 1440 minutes. Text such as 42065 is not a
  // date, though the number 42065 converts to one. Numbers and dates outside the calendar
  // overflow, whereas impossible dates in text are a mismatch.
  RunTable({
      {"date only at midnight", [=] { return Date(march2); }, VT_BSTR, 0, S_OK,
       [] { return Str(u"03/02/2015"); }},
      {"date and time", [=] { return Date(march2At705); }, VT_BSTR, 0, S_OK,
       [] { return Str(u"03/02/2015 07:05:09"); }},
      {"time only on day zero", [] { return Date(0.25); }, VT_BSTR, 0, S_OK,
       [] { return Str(u"06:00:00"); }},
      {"day zero at midnight", [] { return Date(0); }, VT_BSTR, 0, S_OK, [] { return Str(u"00:00:00"); }},
      {"before 1900 with time", [] { return Date(-1.25); }, VT_BSTR, 0, S_OK,
       [] { return Str(u"12/29/1899 06:00:00"); }},
      {"negative fraction on day zero", [] { return Date(-0.25); }, VT_BSTR, 0, S_OK,
       [] { return Str(u"06:00:00"); }},
      {"year 100", [] { return Date(-657434); }, VT_BSTR, 0, S_OK, [] { return Str(u"01/01/0100"); }},
      {"text date", [] { return Str(u"03/02/2015"); }, VT_DATE, 0, S_OK, [=] { return Date(march2); }},
      {"text date and time", [] { return Str(u"3/2/2015 7:05:09"); }, VT_DATE, 0, S_OK,
       [=] { return Date(march2At705); }},
      {"year first", [] { return Str(u"2015-03-02 07:05:09"); }, VT_DATE, 0, S_OK,
       [=] { return Date(march2At705); }},
      {"time before date", [] { return Str(u"07:05:09 03/02/2015"); }, VT_DATE, 0, S_OK,
       [=] { return Date(march2At705); }},
      {"before 1900", [] { return Str(u"12/29/1899 06:00:00"); }, VT_DATE, 0, S_OK,
       [] { return Date(-1.25); }},
      {"time alone", [] { return Str(u"18:00"); }, VT_DATE, 0, S_OK, [] { return Date(0.75); }},
      {"afternoon designator", [] { return Str(u"7:05 PM"); }, VT_DATE, 0, S_OK,
       [] { return Date((19 * 60 + 5) / 1440.0); }},
      {"midnight designator", [] { return Str(u"12:00:00 am"); }, VT_DATE, 0, S_OK,
       [] { return Date(0); }},
      {"milliseconds", [] { return Str(u"00:00:01.5"); }, VT_DATE, 0, S_OK,
       [] { return Date(1500 / 86400000.0); }},
      {"two-digit year", [] { return Str(u"1/2/29"); }, VT_DATE, 0, S_OK,
       [] { return Date(CalendarDate(2029, 1, 2)); }},
      {"two-digit year last century", [] { return Str(u"1/2/30"); }, VT_DATE, 0, S_OK,
       [] { return Date(CalendarDate(1930, 1, 2)); }},
      {"day of month 13 is not a month", [] { return Str(u"13/02/2015"); }, VT_DATE, 0, kMismatch, kNone},
      {"no such day", [] { return Str(u"02/30/2015"); }, VT_DATE, 0, kMismatch, kNone},
      {"hour 24", [] { return Str(u"24:00"); }, VT_DATE, 0, kMismatch, kNone},
      {"designator on a 24-hour time", [] { return Str(u"13:00 PM"); }, VT_DATE, 0, kMismatch, kNone},
      {"month and day only", [] { return Str(u"3/2"); }, VT_DATE, 0, kMismatch, kNone},
      {"words", [] { return Str(u"tomorrow"); }, VT_DATE, 0, kMismatch, kNone},
      {"a number is not a date text", [] { return Str(u"42065"); }, VT_DATE, 0, kMismatch, kNone},
      {"two times", [] { return Str(u"1:00 2:00"); }, VT_DATE, 0, kMismatch, kNone},
      {"date to number", [=] { return Date(march2At705); }, VT_R8, 0, S_OK,
       [=] { return R8(march2At705); }},
      {"date rounds half to even", [] { return Date(42065.5); }, VT_I4, 0, S_OK,
       [] { return I4(42066); }},
      {"number to date", [] { return I4(42065); }, VT_DATE, 0, S_OK, [=] { return Date(march2); }},
      {"number beyond the calendar", [] { return R8(1e7); }, VT_DATE, 0, kOverflow, kNone},
      {"number before the calendar", [] { return R8(-657435); }, VT_DATE, 0, kOverflow, kNone},
      {"date beyond the calendar to text", [] { return Date(3e6); }, VT_BSTR, 0, kOverflow, kNone},
  });
}

// Comma and point swap roles here. "1.234,5" reads as 1234.5, and "1.5" reads as 15 because the
// point is skipped as a thousands separator without checking that three digits follow. "1,5" is
// one and a half and ties to the even 2. Numbers are written without thousands separators.
TEST(VariantChangeTypeTest, UserLocaleShapesText) {
  TextLocale german;
  german.decimalSeparator = u',';
  german.thousandsSeparator = u'.';
  german.shortDateFormat = u"dd.MM.yyyy";
  // Must be in place before RunTable, as the rows pick up the user locale at the moment they
  // convert. It stays in force until the end of the test.
  ScopedUserLocale scope(german);
  RunTable({
      {"decimal comma in", [] { return Str(u"1.234,5"); }, VT_R8, 0, S_OK, [] { return R8(1234.5); }},
      {"decimal comma out", [] { return R8(1234.5); }, VT_BSTR, 0, S_OK, [] { return Str(u"1234,5"); }},
      {"currency out", [] { return Cy(15000); }, VT_BSTR, 0, S_OK, [] { return Str(u"1,5"); }},
      {"half to even through comma", [] { return Str(u"1,5"); }, VT_I4, 0, S_OK, [] { return I4(2); }},
      {"point is a thousands separator", [] { return Str(u"1.5"); }, VT_I4, 0, S_OK,
       [] { return I4(15); }},
      {"day first out", [] { return Date(CalendarDate(2015, 3, 2)); }, VT_BSTR, 0, S_OK,
       [] { return Str(u"02.03.2015"); }},
      {"day first in", [] { return Str(u"02.03.2015"); }, VT_DATE, 0, S_OK,
       [] { return Date(CalendarDate(2015, 3, 2)); }},
      {"year first in any locale", [] { return Str(u"2015-03-02"); }, VT_DATE, 0, S_OK,
       [] { return Date(CalendarDate(2015, 3, 2)); }},
  });

  // The invariant locale stays available by name.
  Var source = R8(1.5);
  Var result;
  // The German settings are still active, so the point in the result shows that the explicit
  // locale argument wins over the user locale.
  ASSERT_EQ(VariantChangeTypeEx(result.p(), source.p(), LOCALE_INVARIANT, 0, VT_BSTR), S_OK);
  EXPECT_EQ(Describe(result.get()), "BSTR:'1.5'");
}

// The hour runs from 12 through 1 to 11, so 0:30 is written as 12:30:00 AM and 19:05:09 as 7:05:09
// PM. Single letters in the format give numbers without leading zeros.
TEST(VariantChangeTypeTest, TwelveHourLocaleWritesDesignators) {
  TextLocale english;
  english.shortDateFormat = u"M/d/yy";
  english.timeFormat = u"h:mm:ss tt";
  ScopedUserLocale scope(english);
  // The last row reads back what the first one writes. Its year 15 has lost the century and
  // becomes 2015 through the two-digit year rule.
  RunTable({
      {"afternoon", [] { return Date(CalendarDate(2015, 3, 2, 19, 5, 9)); }, VT_BSTR, 0, S_OK,
       [] { return Str(u"3/2/15 7:05:09 PM"); }},
      {"midnight hour is 12", [] { return Date(CalendarDate(2015, 3, 2, 0, 30)); }, VT_BSTR, 0, S_OK,
       [] { return Str(u"3/2/15 12:30:00 AM"); }},
      {"reads its own text", [] { return Str(u"3/2/15 7:05:09 PM"); }, VT_DATE, 0, S_OK,
       [] { return Date(CalendarDate(2015, 3, 2, 19, 5, 9)); }},
  });
}

TEST(VariantChangeTypeTest, DereferencesReferences) {
  LONG number = 7;
  // The Var holds only the address of number, which therefore has to outlive each conversion made
  // from it.
  Var byrefNumber = Make(VT_BYREF | VT_I4, [&](VARIANT& v) { v.plVal = &number; });
  Var text;
  ASSERT_EQ(VariantChangeType(text.p(), byrefNumber.p(), 0, VT_BSTR), S_OK);
  EXPECT_EQ(Describe(text.get()), "BSTR:'7'");

  Var inner = Str(u"12");
  Var byrefVariant = Make(VT_BYREF | VT_VARIANT, [&](VARIANT& v) { v.pvarVal = inner.p(); });
  Var number2;
  // Two steps happen in one call: the reference leads to the inner VARIANT, and its text "12" is
  // then converted to I4.
  ASSERT_EQ(VariantChangeType(number2.p(), byrefVariant.p(), 0, VT_I4), S_OK);
  EXPECT_EQ(Describe(number2.get()), "I4:12");
  // The referenced value is not the converter's to free.
  EXPECT_EQ(Describe(inner.get()), "BSTR:'12'");

  // Converting to the referenced type itself yields the value, not the reference.
  Var same;
  // No conversion of the value is needed here, but a plain copy of the source would keep VT_BYREF
  // and leave the result pointing at number.
  ASSERT_EQ(VariantChangeType(same.p(), byrefNumber.p(), 0, VT_I4), S_OK);
  EXPECT_EQ(Describe(same.get()), "I4:7");
}

// Source and destination may be the same VARIANT. The result therefore has to be complete before
// the destination is cleared, since clearing first would free the string still being read, and a
// failure would have nothing left to keep.
TEST(VariantChangeTypeTest, ConvertsInPlaceAndKeepsDestinationOnFailure) {
  Var v = Str(u"42");
  ASSERT_EQ(VariantChangeType(v.p(), v.p(), 0, VT_I4), S_OK);
  EXPECT_EQ(Describe(v.get()), "I4:42");
  ASSERT_EQ(VariantChangeType(v.p(), v.p(), 0, VT_BSTR), S_OK);
  EXPECT_EQ(Describe(v.get()), "BSTR:'42'");

  Var bad = Str(u"forty-two");
  ASSERT_EQ(VariantChangeType(bad.p(), bad.p(), 0, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(Describe(bad.get()), "BSTR:'forty-two'");

  Var destination = Str(u"kept");
  Var source = Null();
  // The same rule with two separate VARIANTs: on failure the destination keeps its former content
  // and is not reset to empty.
  ASSERT_EQ(VariantChangeType(destination.p(), source.p(), 0, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(Describe(destination.get()), "BSTR:'kept'");
}

// An object is converted through its default value: the converter fetches it with a call to the
// object and then converts the answer, here from the text "7" to I4.
TEST(VariantChangeTypeTest, ObjectsGiveTheirDefaultValue) {
  FakeObject object;
  object.SetValue(Str(u"7").get());
  {
    Var source = Dispatch(&object);
    Var result;
    ASSERT_EQ(VariantChangeType(result.p(), source.p(), 0, VT_I4), S_OK);
    EXPECT_EQ(Describe(result.get()), "I4:7");

    // With this flag the default value is not requested, and an object without a value can't
    // become a number.
    EXPECT_EQ(VariantChangeType(result.p(), source.p(), VARIANT_NOVALUEPROP, VT_I4), DISP_E_TYPEMISMATCH);

    // The source offers only an IUnknown pointer, so the converter has to query it for IDispatch
    // before it can ask for the value. A reference gained that way must be released again, which
    // the count at the end checks.
    Var throughUnknown = Unknown(&object);
    ASSERT_EQ(VariantChangeType(result.p(), throughUnknown.p(), 0, VT_BSTR), S_OK);
    EXPECT_EQ(Describe(result.get()), "BSTR:'7'");

    // An error from the object itself reaches the caller unchanged and is not turned into a type
    // mismatch.
    object.SetInvokeResult(DISP_E_EXCEPTION);
    EXPECT_EQ(VariantChangeType(result.p(), source.p(), 0, VT_BSTR), DISP_E_EXCEPTION);
  }
  // Outside the inner scope, so source and throughUnknown have released their references and a
  // remaining count would be the converter's.
  EXPECT_EQ(object.References(), 0);

  // A null object pointer has no default value to ask for, and the conversion ends in a mismatch
  // without a call through it.
  Var nothing = Make(VT_DISPATCH, [](VARIANT& v) { v.pdispVal = nullptr; });
  Var result;
  EXPECT_EQ(VariantChangeType(result.p(), nothing.p(), 0, VT_I4), DISP_E_TYPEMISMATCH);
}

// The object's default value is the object itself, so fetching values until a plain one appears
// would not end. The converter has to give up with a mismatch.
TEST(VariantChangeTypeTest, ObjectThatAnswersWithItselfEnds) {
  FakeObject object;
  {
    Var self = Dispatch(&object);
    // From here on the object holds a reference to itself, which would keep the count above zero
    // at the end of the test.
    object.SetValue(self.get());
    Var result;
    EXPECT_EQ(VariantChangeType(result.p(), self.p(), 0, VT_I4), DISP_E_TYPEMISMATCH);
    object.SetValue(Empty().get());  // drop the object's reference to itself
  }
  EXPECT_EQ(object.References(), 0);
}

// Between the two object types no default value is involved: the target interface is queried from
// the object, and the result holds a reference of its own.
TEST(VariantChangeTypeTest, ObjectTypesConvertByQueryInterface) {
  FakeObject dispatchable;
  FakeObject plain(/*dispatch=*/false);
  {
    Var unknown = Unknown(&dispatchable);
    Var result;
    ASSERT_EQ(VariantChangeType(result.p(), unknown.p(), 0, VT_DISPATCH), S_OK);
    EXPECT_EQ(result.get().pdispVal, static_cast<IDispatch*>(&dispatchable));
    // One reference is held by unknown and one by result.
    EXPECT_EQ(dispatchable.References(), 2);

    Var back;
    ASSERT_EQ(VariantChangeType(back.p(), result.p(), 0, VT_UNKNOWN), S_OK);
    EXPECT_EQ(Describe(back.get()), "UNKNOWN");

    Var notDispatchable = Unknown(&plain);
    Var failed;
    // The failing query's own code is passed on here. Asking the same object for a number gives a
    // mismatch instead, because there the missing IDispatch means that no value can be fetched.
    EXPECT_EQ(VariantChangeType(failed.p(), notDispatchable.p(), 0, VT_DISPATCH), E_NOINTERFACE);
    EXPECT_EQ(VariantChangeType(failed.p(), notDispatchable.p(), 0, VT_I4), DISP_E_TYPEMISMATCH);

    Var empty;
    // Empty becomes a null object pointer, in line with the zero it gives for other types. A
    // number has no such reading and is refused below.
    ASSERT_EQ(VariantChangeType(failed.p(), empty.p(), 0, VT_DISPATCH), S_OK);
    EXPECT_EQ(Describe(failed.get()), "DISPATCH:null");

    Var number = I4(1);
    EXPECT_EQ(VariantChangeType(failed.p(), number.p(), 0, VT_UNKNOWN), DISP_E_TYPEMISMATCH);
  }
  EXPECT_EQ(dispatchable.References(), 0);
  EXPECT_EQ(plain.References(), 0);
}

// An array converts only to its exact type, and its elements are not converted one by one:
// VT_ARRAY | VT_I4 to VT_ARRAY | VT_BSTR is a mismatch.
TEST(VariantChangeTypeTest, ArraysOnlyBecomeThemselves) {
  Var array = Make(VT_ARRAY | VT_I4, [](VARIANT& v) { v.parray = SafeArrayCreateVector(VT_I4, 0, 2); });
  Var copy;
  ASSERT_EQ(VariantChangeType(copy.p(), array.p(), 0, VT_ARRAY | VT_I4), S_OK);
  // The copy must have its own array, because a VARIANT owns the array it holds and a shared one
  // would be destroyed twice.
  EXPECT_NE(copy.get().parray, array.get().parray);
  EXPECT_EQ(VariantChangeType(copy.p(), array.p(), 0, VT_BSTR), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(VariantChangeType(copy.p(), array.p(), 0, VT_ARRAY | VT_BSTR), DISP_E_TYPEMISMATCH);
}

}  // namespace
}  // namespace qv::testing
