#pragma once
// Numbers as locale text, for the conversion routines of this folder.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/automation/locale.h"

namespace qv::automation_detail {

// A number as written: either a bit pattern (&H / &O form) or an exact
// decimal value digits x 10^exponent, so that rounding can be exact.
struct ParsedNumber {
  bool isBitPattern = false;
  std::uint64_t bits = 0;
  bool bitsTooWide = false;  // more than 64 bits: fits no target
  bool negative = false;
  std::string digits;  // ASCII, no leading zeros; empty for zero
  std::int64_t exponent = 0;
};

std::optional<ParsedNumber> ParseNumberText(std::u16string_view text, const TextLocale& locale);

// The value times 10^scale rounded half to even; nullopt when its magnitude
// reaches 10^38 (beyond every integer target).
std::optional<__int128> RoundToInteger(const ParsedNumber& number, int scale);

// The nearest double; nullopt when the value is beyond the double range.
std::optional<double> ToDouble(const ParsedNumber& number);

// Rounds half to even.
double RoundHalfEven(double value);

std::u16string FormatInteger(__int128 value);
// significantDigits: 15 for doubles, 7 for floats; exponent form for very
// large or small magnitudes ("1E+20").
std::u16string FormatReal(double value, int significantDigits, const TextLocale& locale);
// Currency: the value / 10000 without trailing zeros.
std::u16string FormatCurrency(std::int64_t scaled, const TextLocale& locale);

bool IsBlank(char16_t c);
std::u16string_view TrimBlanks(std::u16string_view text);

}  // namespace qv::automation_detail
