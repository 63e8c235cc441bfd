#pragma once
// Conversions between the two text encodings of the code base: wide text is
// UTF-16 (char16_t), byte text is UTF-8.
#include <string>
#include <string_view>

namespace qv::text {

// Invalid input (a broken UTF-8 sequence, a lone surrogate) becomes U+FFFD;
// the conversion itself never fails.
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);

// Names the file system gives are bytes that need not be UTF-8 (a file
// named under a code page). These carry such a name whole through wide
// text: each byte outside a well-formed sequence stands as the lone unit
// U+DC80 + byte, which no well-formed text holds, and turns back into that
// byte. Well-formed text converts as above.
std::u16string FileNameToUtf16(std::string_view bytes);
std::string Utf16ToFileName(std::u16string_view text);

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view utf8);

// Number of bytes of the UTF-8 sequence that starts with this lead byte:
// 1 for ASCII and for bytes that cannot start a sequence.
std::size_t Utf8SequenceLength(unsigned char lead);

// Appends one code point; values that are not scalar values become U+FFFD.
void AppendUtf8(std::string& out, char32_t cp);
void AppendUtf16(std::u16string& out, char32_t cp);

}  // namespace qv::text
