#pragma once
// The caller-buffer conventions of the profile calls, for UTF-8 (char) and
// UTF-16 (char16_t) text.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/types.h"

namespace qv::ini {

// The largest cut at or below n that keeps characters whole.
inline std::size_t CutPoint(std::string_view s, std::size_t n) {
  while (n > 0 && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return n;
}
inline std::size_t CutPoint(std::u16string_view s, std::size_t n) {
  if (n > 0 && n < s.size() && s[n] >= 0xDC00 && s[n] <= 0xDFFF && s[n - 1] >= 0xD800 && s[n - 1] <= 0xDBFF) --n;
  return n;
}

// Copies with a NUL; a cut keeps size-1 units (fewer when the last
// character would be split) and returns the count copied.
template <class Ch>
DWORD CopyString(std::basic_string_view<Ch> s, Ch* buf, DWORD size) {
  if (!buf || size == 0) return 0;
  std::size_t n = s.size() < size ? s.size() : CutPoint(s, size - 1);
  std::copy_n(s.begin(), n, buf);
  buf[n] = Ch(0);
  return static_cast<DWORD>(n);
}

// Each item NUL-terminated, then one more NUL. The count excludes the final
// NUL; a cut list keeps size-2 units (fewer to keep characters whole) and
// still ends with two NULs.
template <class Ch>
DWORD CopyList(const std::vector<std::basic_string<Ch>>& items, Ch* buf, DWORD size) {
  if (!buf || size == 0) return 0;
  std::basic_string<Ch> joined;
  for (const auto& item : items) {
    joined += item;
    joined += Ch(0);
  }
  if (joined.size() + 1 <= size) {
    std::copy(joined.begin(), joined.end(), buf);
    buf[joined.size()] = Ch(0);
    if (joined.empty() && size > 1) buf[1] = Ch(0);
    return static_cast<DWORD>(joined.size());
  }
  if (size < 2) {
    buf[0] = Ch(0);
    return 0;
  }
  std::size_t n = CutPoint(std::basic_string_view<Ch>(joined), size - 2);
  std::copy_n(joined.begin(), n, buf);
  buf[n] = Ch(0);
  buf[n + 1] = Ch(0);
  return static_cast<DWORD>(n);
}

}  // namespace qv::ini
