#pragma once
// Comparison without regard to case, as the system's names (registry keys,
// record item names, ini sections) need it. Case mapping is the simple
// one-to-one mapping of Unicode, so lengths never change.
#include <compare>
#include <cstddef>
#include <string>
#include <string_view>

namespace qv::text {

char16_t ToUpper(char16_t c);
char16_t ToLower(char16_t c);
std::u16string ToUpper(std::u16string_view s);
std::u16string ToLower(std::u16string_view s);
// Byte text is UTF-8: sequences are decoded, mapped and encoded again.
std::string ToUpper(std::string_view utf8);
std::string ToLower(std::string_view utf8);

bool EqualsNoCase(std::u16string_view a, std::u16string_view b);
bool EqualsNoCase(std::string_view a, std::string_view b);
// Orders by the upper-case forms, unit by unit (the ordinal rule).
std::strong_ordering CompareNoCase(std::u16string_view a, std::u16string_view b);
std::strong_ordering CompareNoCase(std::string_view a, std::string_view b);

// Hash consistent with EqualsNoCase, for unordered containers.
std::size_t HashNoCase(std::u16string_view s);
std::size_t HashNoCase(std::string_view s);

struct NoCaseHash {
  using is_transparent = void;
  std::size_t operator()(std::u16string_view s) const { return HashNoCase(s); }
  std::size_t operator()(std::string_view s) const { return HashNoCase(s); }
};
struct NoCaseEqual {
  using is_transparent = void;
  bool operator()(std::u16string_view a, std::u16string_view b) const { return EqualsNoCase(a, b); }
  bool operator()(std::string_view a, std::string_view b) const { return EqualsNoCase(a, b); }
};
struct NoCaseLess {
  using is_transparent = void;
  bool operator()(std::u16string_view a, std::u16string_view b) const { return CompareNoCase(a, b) < 0; }
  bool operator()(std::string_view a, std::string_view b) const { return CompareNoCase(a, b) < 0; }
};

}  // namespace qv::text
