/*
 * Text routines that treat UTF-8 byte text by whole characters, some with a UTF-16 counterpart.
 * The byte versions walk from the start with Utf8CharLengthAt, because where a character begins
 * follows from the ones before it. Byte positions taken and returned count from 1, and a search
 * returns 0 for no match. Case changes of text beyond ASCII go through MapChars.
 */
#include "shared/text/dbcs.h"

#include "platform/text/case.h"
#include "platform/text/utf.h"
#include "shared/text/utf8_chars.h"

namespace qv::shared {
namespace {

// Does no checking: the caller must pass a well-formed sequence of 2 to 4 bytes. For C3 A9 it
// gives (0x03 << 6) | 0x29 = 0xE9.
char32_t DecodeChar(std::string_view text, std::size_t i, std::size_t length) {
  const auto b = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(text[i + k])); };
  switch (length) {
    case 2:
      return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
    case 3:
      return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
    default:
      return ((b(0) & 0x07) << 18) | ((b(1) & 0x3F) << 12) | ((b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
}

// Maps each complete, well-formed character; everything else is copied.
template <typename Map>
std::string MapChars(std::string_view text, Map map) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Utf8CharLengthAt(text, i);
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (n == 1) {
      // A lone byte of 0x80 or more is no character by itself and is copied unmapped.
      out.push_back(static_cast<char>(lead < 0x80 ? map(lead) : lead));
    } else if (n == qv::text::Utf8SequenceLength(lead) && qv::text::IsValidUtf8(text.substr(i, n))) {
      const char32_t cp = DecodeChar(text, i, n);
      // Characters from 0x10000 on do not fit the map's 16-bit parameter and are written back
      // unchanged. A mapped character may need another number of bytes, so the output can differ
      // in length from the input.
      qv::text::AppendUtf8(out, cp < 0x10000 ? map(static_cast<char16_t>(cp)) : cp);
    } else {
      out.append(text.substr(i, n));
    }
    i += n;
  }
  return out;
}

}  // namespace

bool IsDBCSSystem() { return true; }

bool IsDBCSLeadByteAt(std::string_view text, std::size_t position) {
  if (position < 1 || position > text.size()) return false;
  std::size_t i = 0;
  while (i < position - 1) i += Utf8CharLengthAt(text, i);
  // Landing exactly on the byte means a character begins there; having stepped past it means it
  // lies inside one. In 61 C3 A9 the walk goes 0, 1, 3, so position 2 is a lead byte and position
  // 3 is not.
  return i == position - 1 && Utf8CharLengthAt(text, i) > 1;
}

bool IsDBCSTrailByteAt(std::string_view text, std::size_t position) {
  if (position < 2 || position > text.size()) return false;
  std::size_t i = 0;
  for (;;) {
    const std::size_t n = Utf8CharLengthAt(text, i);
    // This is the character that covers the byte; it is a trail byte unless the character starts
    // right there. The range check above guarantees that such a character is reached.
    if (i + n > position - 1) return i < position - 1;
    i += n;
  }
}

std::string LowerCaseDBCS(std::string_view text) {
  std::string out(text);
  bool ascii = true;
  for (char& c : out) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      ascii = false;
      break;
    }
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  if (ascii) return out;
  // Starts again from the original text, since the loop above may have stopped with only part of
  // its copy lowered.
  return MapChars(text, [](char16_t c) -> char32_t { return qv::text::ToLower(c); });
}

std::string UpperCaseDBCS(std::string_view text) {
  return MapChars(text, [](char16_t c) -> char32_t { return qv::text::ToUpper(c); });
}

std::u16string LowerCaseDBCS(std::u16string_view text) { return qv::text::ToLower(text); }
std::u16string UpperCaseDBCS(std::u16string_view text) { return qv::text::ToUpper(text); }

std::size_t PosDBCS(std::string_view sub, std::string_view text) {
  if (sub.empty()) return 0;
  // Compares only where a character begins, so a match cannot start on a trail byte. Near the end
  // substr gives a shorter piece, which is unequal.
  for (std::size_t i = 0; i < text.size(); i += Utf8CharLengthAt(text, i)) {
    if (text.substr(i, sub.size()) == sub) return i + 1;
  }
  return 0;
}

std::size_t PosDBCS(std::u16string_view sub, std::u16string_view text) {
  if (sub.empty()) return 0;
  // After a refused match the search resumes one unit later, so overlapping candidates are not
  // missed.
  for (std::size_t at = text.find(sub); at != std::u16string_view::npos; at = text.find(sub, at + 1)) {
    // A match that begins inside a surrogate pair is not a match of whole
    // characters.
    const bool inside_pair = at > 0 && text[at] >= 0xDC00 && text[at] <= 0xDFFF && text[at - 1] >= 0xD800 &&
                             text[at - 1] <= 0xDBFF;
    if (!inside_pair) return at + 1;
  }
  return 0;
}

std::string TrimRightDBCS(std::string_view text) {
  std::size_t end = text.size();
  while (end > 0 && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  if (end == text.size() || end == 0) return std::string(text.substr(0, end));
  // Find the last character of what is kept.
  std::size_t last = 0;
  // Measures within the kept part only, so that the trimmed bytes have no say in where the last
  // character begins.
  for (std::size_t i = 0; i < end; i += Utf8CharLengthAt(text.substr(0, end), i)) last = i;
  const unsigned char lead = static_cast<unsigned char>(text[last]);
  // A kept lead byte at the very end has lost its next byte to the trimming, so one byte is given
  // back: C3 20 stays whole. The early return above ensures that there is a trimmed byte to
  // return.
  if (last == end - 1 && qv::text::Utf8SequenceLength(lead) > 1) ++end;
  return std::string(text.substr(0, end));
}

std::u16string TrimRightDBCS(std::u16string_view text) {
  std::size_t end = text.size();
  while (end > 0 && text[end - 1] <= u' ') --end;
  return std::u16string(text.substr(0, end));
}

bool IsAlphaNumericChar(unsigned char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

std::string ReplaceNonAlphaNumeric(std::string_view text) {
  std::string out(text);
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = Utf8CharLengthAt(text, i);
    // One byte replaces one byte, so the offsets in both strings stay equal. Characters of several
    // bytes are left as they are.
    if (n == 1 && !IsAlphaNumericChar(static_cast<unsigned char>(text[i]))) out[i] = '_';
    i += n;
  }
  return out;
}

std::string LeftStrDBCS(std::string_view text, std::size_t byte_count) {
  if (byte_count >= text.size()) return std::string(text);
  std::size_t end = 0;
  while (end < text.size()) {
    const std::size_t n = Utf8CharLengthAt(text, end);
    // Stops before a character that would be cut: 61 C3 A9 limited to 2 bytes gives only 61.
    if (end + n > byte_count) break;
    end += n;
  }
  return std::string(text.substr(0, end));
}

}  // namespace qv::shared
