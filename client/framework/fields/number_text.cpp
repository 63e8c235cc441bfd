/*
 * Parses a decimal prefix by hand, so trailing text is ignored and overflow clamps instead of
 * wrapping: "12x" gives 12.
 */
#include "client/framework/fields/number_text.h"

#include <limits>

namespace qv::fields {

std::optional<LONG> LeadingDecimal(const CBstr& text) {
  const std::u16string_view s = text.View();
  std::size_t i = 0;
  while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
  bool negative = false;
  if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
  const std::size_t firstDigit = i;
  long long value = 0;
  constexpr long long kLimit = static_cast<long long>(std::numeric_limits<LONG>::max()) + 1;
  for (; i < s.size() && s[i] >= u'0' && s[i] <= u'9'; ++i) {
    // Clamping to 2147483648 at each digit keeps the product within 64 bits and still leaves room
    // for -2147483648.
    value = std::min(value * 10 + (s[i] - u'0'), kLimit);
  }
  if (i == firstDigit) return std::nullopt;
  if (negative) return static_cast<LONG>(-value);
  return static_cast<LONG>(std::min(value, kLimit - 1));
}

}  // namespace qv::fields
