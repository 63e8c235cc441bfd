#pragma once
// Texts handed to a caller's buffer: at most `most` bytes and a NUL,
// never splitting a UTF-8 character; a null buffer is skipped.
#include <cstddef>
#include <string_view>

namespace qv::flatapi {

inline constexpr std::size_t kTextBufferBytes = 1022;

// True when the whole text fitted.
bool CopyToCaller(char* buffer, std::string_view text, std::size_t most = kTextBufferBytes);

// A caller's text; a null pointer is an empty text.
inline std::string_view CallerText(const char* text) { return text ? std::string_view(text) : std::string_view(); }

}  // namespace qv::flatapi
