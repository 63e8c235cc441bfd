#include "platform/automation/number_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace qv::automation_detail {

namespace {

// A larger exponent stops here, so the accumulation cannot overflow however many digits the text
// has.
constexpr std::int64_t kExponentLimit = 1000000;

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

std::optional<ParsedNumber> ParseBitPattern(std::u16string_view text) {
  // text starts after "&"; H for hexadecimal, O for octal.
  if (text.empty()) return std::nullopt;
  const char16_t kind = text[0];
  unsigned radix;
  if (kind == u'H' || kind == u'h') {
    radix = 16;
  } else if (kind == u'O' || kind == u'o') {
    radix = 8;
  } else {
    return std::nullopt;
  }
  text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  // Wider than the 64-bit limit so that the step past it can be seen: value is checked after each
  // digit and so never overflows itself.
  unsigned __int128 value = 0;
  for (char16_t c : text) {
    unsigned digit;
    if (IsDigit(c)) {
      digit = c - u'0';
    } else if (c >= u'a' && c <= u'f') {
      digit = c - u'a' + 10;
    } else if (c >= u'A' && c <= u'F') {
      digit = c - u'A' + 10;
    } else {
      return std::nullopt;
    }
    if (digit >= radix) return std::nullopt;
    value = value * radix + digit;
    if (value > UINT64_MAX) {
      ParsedNumber n;
      n.isBitPattern = true;
      n.bitsTooWide = true;
      return n;
    }
  }
  ParsedNumber n;
  n.isBitPattern = true;
  n.bits = static_cast<std::uint64_t>(value);
  return n;
}

}  // namespace

bool IsBlank(char16_t c) {
  return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\v' || c == u'\f' ||
         c == u'\u00A0';
}

std::u16string_view TrimBlanks(std::u16string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Takes the whole text or fails. "1,234.50" in the invariant locale collects 123450 with two
// fraction digits, giving digits "12345" and exponent -1 once the trailing zero is gone.
std::optional<ParsedNumber> ParseNumberText(std::u16string_view text, const TextLocale& locale) {
  text = TrimBlanks(text);
  if (!text.empty() && text[0] == u'&') return ParseBitPattern(text.substr(1));

  ParsedNumber n;
  std::size_t i = 0;
  if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
    n.negative = text[i] == u'-';
    ++i;
  }
  std::string all;  // every mantissa digit, whole part then fraction
  std::size_t fractionDigits = 0;
  bool anyDigit = false;
  // Whole part; a thousands separator counts only between two digits.
  while (i < text.size()) {
    const char16_t c = text[i];
    if (IsDigit(c)) {
      all.push_back(static_cast<char>(c));
      anyDigit = true;
      ++i;
    } else if (c == locale.thousandsSeparator && c != locale.decimalSeparator && anyDigit &&
               i + 1 < text.size() && IsDigit(text[i + 1])) {
      // The separator is skipped without measuring groups: "1,2" reads as 12, but "1,,2" ends the
      // whole part at the first comma and fails below.
      ++i;
    } else {
      break;
    }
  }
  if (i < text.size() && text[i] == locale.decimalSeparator) {
    ++i;
    while (i < text.size() && IsDigit(text[i])) {
      all.push_back(static_cast<char>(text[i]));
      ++fractionDigits;
      anyDigit = true;
      ++i;
    }
  }
  if (!anyDigit) return std::nullopt;
  std::int64_t exponent = 0;
  if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
    ++i;
    bool negativeExponent = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
      negativeExponent = text[i] == u'-';
      ++i;
    }
    if (i >= text.size() || !IsDigit(text[i])) return std::nullopt;
    while (i < text.size() && IsDigit(text[i])) {
      exponent = std::min<std::int64_t>(exponent * 10 + (text[i] - u'0'), kExponentLimit);
      ++i;
    }
    if (negativeExponent) exponent = -exponent;
  }
  if (i != text.size()) return std::nullopt;

  const std::size_t firstSignificant = all.find_first_not_of('0');
  if (firstSignificant == std::string::npos) {
    n.digits.clear();
    n.exponent = 0;
    return n;
  }
  n.digits = all.substr(firstSignificant);
  n.exponent = exponent - static_cast<std::int64_t>(fractionDigits);
  // Trailing zeros only make the digit string longer.
  while (n.digits.size() > 1 && n.digits.back() == '0') {
    n.digits.pop_back();
    ++n.exponent;
  }
  return n;
}

// Gives number times 10 to the power scale, rounded half to even. 1.23456 with scale 4 has digits
// "123456" and exponent -1: 12345 is kept, 6 is dropped, and the result is 12346.
std::optional<__int128> RoundToInteger(const ParsedNumber& number, int scale) {
  // Any 38-digit value fits a signed __int128, even after rounding up to 10 to the 38th.
  constexpr std::int64_t kMaxDigits = 38;
  if (number.digits.empty()) return __int128{0};
  const std::int64_t exponent = number.exponent + scale;
  const std::int64_t count = static_cast<std::int64_t>(number.digits.size());
  const std::int64_t wholeDigits = count + exponent;  // digits left of the point
  if (wholeDigits > kMaxDigits) return std::nullopt;
  __int128 value = 0;
  bool roundUp = false;
  if (exponent >= 0) {
    for (char c : number.digits) value = value * 10 + (c - '0');
    for (std::int64_t k = 0; k < exponent; ++k) value *= 10;
  } else {
    for (std::int64_t k = 0; k < wholeDigits; ++k) value = value * 10 + (number.digits[k] - '0');
    // The first dropped digit and whether anything non-zero follows it.
    const std::int64_t first = std::max<std::int64_t>(wholeDigits, 0);
    const int dropped = wholeDigits >= 0 ? number.digits[first] - '0' : 0;
    const bool restNonZero =
        wholeDigits >= 0 ? number.digits.find_first_not_of('0', first + 1) != std::string::npos
                         : true;
    // An exact half goes to the even neighbour: 2.5 gives 2, 3.5 gives 4, 2.51 gives 3.
    roundUp = dropped > 5 || (dropped == 5 && (restNonZero || (value & 1) != 0));
  }
  if (roundUp) ++value;
  return number.negative ? -value : value;
}

std::optional<double> ToDouble(const ParsedNumber& number) {
  if (number.digits.empty()) return number.negative ? -0.0 : 0.0;
  // The value lies below 10 to this power and at or above a tenth of that. The cuts at 400 are
  // well outside the range of double.
  const std::int64_t magnitude = number.exponent + static_cast<std::int64_t>(number.digits.size());
  if (magnitude < -400) return number.negative ? -0.0 : 0.0;
  if (magnitude > 400) return std::nullopt;
  std::string text = number.digits + "e" + std::to_string(number.exponent);
  double value = 0;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars reports overflow and underflow alike; the magnitude tells them apart.
  if (result.ec == std::errc::result_out_of_range) {
    if (magnitude < 0) return number.negative ? -0.0 : 0.0;
    return std::nullopt;
  }
  if (result.ec != std::errc()) return std::nullopt;
  return number.negative ? -value : value;
}

// Flooring makes the difference non-negative for either sign: -2.5 has floor -3, which is odd, so
// the result is -2.
double RoundHalfEven(double value) {
  const double floor = std::floor(value);
  const double diff = value - floor;
  if (diff < 0.5) return floor;
  if (diff > 0.5) return floor + 1;
  return std::fmod(floor, 2.0) == 0 ? floor : floor + 1;
}

std::u16string FormatInteger(__int128 value) {
  const bool negative = value < 0;
  // Adding 1 before negating keeps the smallest __int128 in range, as its own negation would
  // overflow.
  unsigned __int128 magnitude =
      negative ? static_cast<unsigned __int128>(-(value + 1)) + 1 : static_cast<unsigned __int128>(value);
  char buffer[48];
  int pos = sizeof buffer;
  do {
    buffer[--pos] = static_cast<char>('0' + static_cast<int>(magnitude % 10));
    magnitude /= 10;
  } while (magnitude != 0);
  if (negative) buffer[--pos] = '-';
  return std::u16string(buffer + pos, buffer + sizeof buffer);
}

std::u16string FormatReal(double value, int significantDigits, const TextLocale& locale) {
  if (value == 0) return u"0";  // also for -0
  char buffer[64];
  // %G drops trailing zeros and turns to an exponent for very large or small values: 1e20 with 15
  // digits gives "1E+20".
  std::snprintf(buffer, sizeof buffer, "%.*G", significantDigits, value);
  std::u16string out;
  for (const char* p = buffer; *p; ++p) {
    out.push_back(*p == '.' ? locale.decimalSeparator : static_cast<char16_t>(*p));
  }
  return out;
}

// scaled counts ten-thousandths: 123450 gives "12.345" in the invariant locale. No thousands
// separators are written.
std::u16string FormatCurrency(std::int64_t scaled, const TextLocale& locale) {
  const bool negative = scaled < 0;
  const unsigned __int128 magnitude =
      negative ? static_cast<unsigned __int128>(-(static_cast<__int128>(scaled)))
               : static_cast<unsigned __int128>(scaled);
  std::u16string out = FormatInteger(static_cast<__int128>(magnitude / 10000));
  unsigned fraction = static_cast<unsigned>(magnitude % 10000);
  if (fraction != 0) {
    char digits[5];
    // Keeps leading zeros, so 50 becomes "0050" and then "005".
    std::snprintf(digits, sizeof digits, "%04u", fraction);
    std::string text(digits);
    while (text.back() == '0') text.pop_back();
    out.push_back(locale.decimalSeparator);
    out.append(text.begin(), text.end());
  }
  // The sign is added last because a whole part of 0 would lose it: -5000 gives "-0.5".
  return negative ? u"-" + out : out;
}

}  // namespace qv::automation_detail
