/*
 * Parses section numbers with std::from_chars, which ignores the locale; DecimalOf and RealOf
 * differ only in the type they ask for.
 */
#include "client/entities/customization/breakdown/number_text.h"

#include <charconv>
#include <string>

#include "platform/text/utf.h"

namespace qv::customization {
namespace {

template <class T>
T Number(const CBstr& text) {
  const std::string digits = qv::text::Utf16ToUtf8(text.View());
  const std::size_t start = digits.find_first_not_of(' ');
  if (start == std::string::npos) return 0;
  const char* first = digits.data() + start + (digits[start] == '+' ? 1 : 0);
  T value = 0;
  // Parsing stops at the first character that does not fit, so "12abc" gives 12; a value out of
  // range gives 0.
  const auto [end, error] = std::from_chars(first, digits.data() + digits.size(), value);
  return error == std::errc() ? value : 0;
}

}  // namespace

LONG DecimalOf(const CBstr& text) { return Number<LONG>(text); }

double RealOf(const CBstr& text) { return Number<double>(text); }

}  // namespace qv::customization
