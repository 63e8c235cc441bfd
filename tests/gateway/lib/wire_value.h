#pragma once
// An attribute value of a request or answer record: "<length>:<type>:<text>",
// where the text is everything after the second colon.
#include <optional>
#include <string>
#include <string_view>

namespace qv::gateway {

struct WireValue {
  std::u16string raw;
  long long length = 0;
  std::u16string type;  // as written ("int", "conststr", "pint", ...)
  std::u16string text;

  // Nullopt unless there are two colons and a decimal length.
  static std::optional<WireValue> Parse(std::u16string_view raw);
  std::u16string Format() const;
  bool TypeIs(std::u16string_view name) const;  // without regard to case
};

}  // namespace qv::gateway
