#pragma once
// How the length prefix of the record text counts: characters of the
// build's own type. UTF-16 units in the UTF-16 build (a character outside
// the Basic Multilingual Plane counts two); whole UTF-8 characters in the
// byte build, as a double-byte pair counted one.
#include <string_view>

#include "shared/text/utf8_chars.h"

namespace qv::shared::frec_detail {

inline std::size_t CharCount(std::string_view text) { return Utf8CharCount(text); }
inline std::size_t CharCount(std::u16string_view text) { return text.size(); }

}  // namespace qv::shared::frec_detail
