/*
 * Splits an attribute value at its first two colons and joins it again; the length is kept as
 * declared and not compared with the text.
 */
#include "tests/gateway/lib/wire_value.h"

#include <charconv>
#include <string>

#include "platform/text/case.h"
#include "platform/text/utf.h"

namespace qv::gateway {

std::optional<WireValue> WireValue::Parse(std::u16string_view raw) {
  const std::size_t first = raw.find(u':');
  if (first == std::u16string_view::npos) return std::nullopt;
  // Later colons belong to the text: "3:conststr:a:b" has the text "a:b".
  const std::size_t second = raw.find(u':', first + 1);
  if (second == std::u16string_view::npos) return std::nullopt;
  const std::string length = text::Utf16ToUtf8(raw.substr(0, first));
  WireValue value;
  const char* end = length.data() + length.size();
  auto [ptr, ec] = std::from_chars(length.data(), end, value.length);
  // from_chars stops at the first foreign character, so "12x" is caught by ptr falling short of
  // end.
  if (length.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  value.raw = raw;
  value.type = raw.substr(first + 1, second - first - 1);
  value.text = raw.substr(second + 1);
  return value;
}

// Built from the fields, not from raw: a length read as "007" is written as "7".
std::u16string WireValue::Format() const {
  return text::Utf8ToUtf16(std::to_string(length)) + u":" + type + u":" + text;
}

bool WireValue::TypeIs(std::u16string_view name) const { return text::EqualsNoCase(type, name); }

}  // namespace qv::gateway
