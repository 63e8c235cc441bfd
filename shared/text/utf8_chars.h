#pragma once
// Characters of byte text. Byte text is UTF-8, and a character (what a
// double-byte code page would call a lead byte with its trail byte) is a
// lead byte with the continuation bytes that actually follow it. A lead
// byte without them, or a stray continuation byte, is a character of one
// byte, so that every byte belongs to exactly one character and broken
// text is never read past its end.
#include <cstddef>
#include <string_view>


namespace qv::shared {

inline bool IsUtf8Continuation(unsigned char b) { return (b & 0xC0) == 0x80; }

// Utf8SequenceLength, inline for the record reader's inner loops.
inline std::size_t Utf8LeadLength(unsigned char lead) {
  if (lead < 0xC2) return 1;
  if (lead <= 0xDF) return 2;
  if (lead <= 0xEF) return 3;
  if (lead <= 0xF4) return 4;
  return 1;
}

// Length in bytes of the character that starts at text[i] (i < size).
inline std::size_t Utf8CharLengthAt(std::string_view text, std::size_t i) {
  const std::size_t want = Utf8LeadLength(static_cast<unsigned char>(text[i]));
  if (want == 1) return 1;
  std::size_t n = 1;
  while (n < want && i + n < text.size() && IsUtf8Continuation(static_cast<unsigned char>(text[i + n]))) ++n;
  return n;
}

inline std::size_t Utf8CharCount(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); i += Utf8CharLengthAt(text, i)) ++count;
  return count;
}

}  // namespace qv::shared
