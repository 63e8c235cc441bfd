#pragma once
// How the length prefix of the record text counts: characters of the
// build's own type. UTF-16 units in the UTF-16 build (a character outside
// the Basic Multilingual Plane counts two); whole UTF-8 characters in the
// byte build, as a double-byte pair counted one.
#include <string_view>

#include "shared/frec/scan.h"
#include "shared/text/utf8_chars.h"

namespace qv::shared::frec_detail {

inline std::size_t CharCount(std::string_view text) {
  // ASCII in blocks of 32 bytes, then 8; a character is decoded only where
  // a byte above 0x7F stands.
  using L = Lanes<char>;
  std::size_t count = 0;
  std::size_t i = 0;
  for (; i + 32 <= text.size(); i += 32) {
    const char* p = text.data() + i;
    if ((L::Load(p) | L::Load(p + 8) | L::Load(p + 16) | L::Load(p + 24)) & L::kHigh) break;
    count += 32;
  }
  while (i < text.size()) {
    if (i + 8 <= text.size() && (L::Load(text.data() + i) & L::kHigh) == 0) {
      count += 8;
      i += 8;
    } else {
      ++count;
      i += Utf8CharLengthAt(text, i);
    }
  }
  return count;
}
inline std::size_t CharCount(std::u16string_view text) { return text.size(); }

}  // namespace qv::shared::frec_detail
