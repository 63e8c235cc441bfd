#pragma once
// Text routines that never split a character. Byte text is UTF-8 here, so
// the "double-byte" character of these routines is a whole UTF-8 sequence
// (see utf8_chars.h); positions and counts are 1-based byte positions and
// byte counts, as callers that fill byte buffers need them. The UTF-16
// forms are those the transport's build uses.
#include <cstddef>
#include <string>
#include <string_view>

namespace qv::shared {

// Byte text always keeps its multi-byte characters whole.
bool IsDBCSSystem();

// True when the byte at the position starts a character of more than one
// byte; the text is scanned from its start, so a continuation byte is never
// taken for a lead byte.
bool IsDBCSLeadByteAt(std::string_view text, std::size_t position);
// True when the byte at the position continues a character begun before it.
bool IsDBCSTrailByteAt(std::string_view text, std::size_t position);

// Case mapping of the characters that have a simple mapping; bytes that do
// not form a character are kept as they are.
std::string LowerCaseDBCS(std::string_view text);
std::string UpperCaseDBCS(std::string_view text);
std::u16string LowerCaseDBCS(std::u16string_view text);
std::u16string UpperCaseDBCS(std::u16string_view text);

// Position (from 1) of the first occurrence that begins on a character
// boundary; 0 when absent or when `sub` is empty.
std::size_t PosDBCS(std::string_view sub, std::string_view text);
std::size_t PosDBCS(std::u16string_view sub, std::u16string_view text);

// Trailing blanks and control characters removed; when that would leave a
// lead byte whose character is incomplete at the end, one blank is kept
// after it.
std::string TrimRightDBCS(std::string_view text);
std::u16string TrimRightDBCS(std::u16string_view text);

// The system's letter-or-digit test for a character of one byte.
bool IsAlphaNumericChar(unsigned char c);
// Every one-byte character that is not a letter or digit becomes "_";
// multi-byte characters are kept.
std::string ReplaceNonAlphaNumeric(std::string_view text);

// The longest beginning of the text of at most `byte_count` bytes that does
// not split a character.
std::string LeftStrDBCS(std::string_view text, std::size_t byte_count);

}  // namespace qv::shared
