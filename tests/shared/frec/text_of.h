#pragma once
// Test texts are written once as UTF-8 literals and used in both builds.
#include <string>
#include <string_view>

#include "platform/text/utf.h"

template <typename Ch>
std::basic_string<Ch> TextOf(std::string_view utf8);

template <>
inline std::string TextOf<char>(std::string_view utf8) {
  return std::string(utf8);
}

template <>
inline std::u16string TextOf<char16_t>(std::string_view utf8) {
  return qv::text::Utf8ToUtf16(utf8);
}

inline std::string Utf8Of(const std::string& s) { return s; }
inline std::string Utf8Of(const std::u16string& s) { return qv::text::Utf16ToUtf8(s); }
