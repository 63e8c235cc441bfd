#pragma once
// How the record compares item names: equal when only the case of the
// ASCII letters differs (other letters must match exactly).
#include <compare>
#include <cstddef>
#include <string_view>

namespace qv::core {

constexpr char16_t FoldAscii(char16_t c) {
  return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + (u'a' - u'A')) : c;
}

inline bool FrecNameEquals(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  }
  return true;
}

inline int FrecNameCompare(std::u16string_view a, std::u16string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const char16_t x = FoldAscii(a[i]);
    const char16_t y = FoldAscii(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Consistent with FrecNameEquals.
inline std::size_t FrecNameHash(std::u16string_view name) {
  std::size_t h = 14695981039346656037ull;
  for (const char16_t c : name) h = (h ^ FoldAscii(c)) * 1099511628211ull;
  return h ^ (h >> 29);
}

}  // namespace qv::core
