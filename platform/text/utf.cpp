#include "platform/text/utf.h"

namespace qv::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
// A byte of a file name that is no part of a UTF-8 sequence, as wide text.
constexpr char16_t kEscapedByte = 0xDC00;

bool IsSurrogate(char32_t cp) { return cp >= 0xD800 && cp <= 0xDFFF; }

// Decodes one code point at utf8[pos]; advances pos past the bytes consumed.
// A malformed sequence consumes its longest valid prefix (at least one byte).
char32_t DecodeUtf8(std::string_view utf8, std::size_t& pos, bool& valid) {
  const auto lead = static_cast<unsigned char>(utf8[pos]);
  valid = true;
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  std::size_t need;
  char32_t cp;
  char32_t min;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1; cp = lead & 0x1F; min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2; cp = lead & 0x0F; min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3; cp = lead & 0x07; min = 0x10000;
  } else {
    ++pos;
    valid = false;
    return kReplacement;
  }
  std::size_t i = pos + 1;
  for (std::size_t k = 0; k < need; ++k, ++i) {
    if (i >= utf8.size() || (static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80) {
      pos = i;
      valid = false;
      return kReplacement;
    }
    cp = (cp << 6) | (static_cast<unsigned char>(utf8[i]) & 0x3F);
  }
  pos = i;
  if (cp < min || cp > 0x10FFFF || IsSurrogate(cp)) {
    valid = false;
    return kReplacement;
  }
  return cp;
}

}  // namespace

std::size_t Utf8SequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

void AppendUtf8(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || IsSurrogate(cp)) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void AppendUtf16(std::u16string& out, char32_t cp) {
  if (cp > 0x10FFFF || IsSurrogate(cp)) cp = kReplacement;
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  // Every byte or sequence gives at most one unit, four bytes at most two,
  // so the text fits in as many units as there are bytes. Headers, URLs and
  // record texts are mostly ASCII, taken a unit per byte without a call.
  std::u16string out(utf8.size(), u'\0');
  std::size_t n = 0;
  std::size_t pos = 0;
  bool valid;
  while (pos < utf8.size()) {
    const auto byte = static_cast<unsigned char>(utf8[pos]);
    if (byte < 0x80) {
      out[n++] = static_cast<char16_t>(byte);
      ++pos;
      continue;
    }
    char32_t cp = DecodeUtf8(utf8, pos, valid);
    if (cp < 0x10000) {
      out[n++] = static_cast<char16_t>(cp);
    } else {
      cp -= 0x10000;
      out[n++] = static_cast<char16_t>(0xD800 + (cp >> 10));
      out[n++] = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    }
  }
  out.resize(n);
  return out;
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  std::size_t i = 0;
  while (i < utf16.size()) {
    // A run of ASCII units is copied in one step.
    std::size_t end = i;
    while (end < utf16.size() && utf16[end] < 0x80) ++end;
    if (end > i) {
      const std::size_t at = out.size();
      out.resize(at + (end - i));
      for (std::size_t k = i; k < end; ++k) out[at + (k - i)] = static_cast<char>(utf16[k]);
      i = end;
      if (i == utf16.size()) break;
    }
    char32_t cp = utf16[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[i + 1] - 0xDC00);
      ++i;
    }
    AppendUtf8(out, cp);  // a lone surrogate becomes U+FFFD there
    ++i;
  }
  return out;
}

std::u16string FileNameToUtf16(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  std::size_t pos = 0;
  bool valid = true;
  while (pos < bytes.size()) {
    const std::size_t start = pos;
    const char32_t cp = DecodeUtf8(bytes, pos, valid);
    if (valid) {
      AppendUtf16(out, cp);
      continue;
    }
    // Only the first byte is kept as it is: the ones after it may begin a
    // sequence of their own.
    out.push_back(static_cast<char16_t>(kEscapedByte + static_cast<unsigned char>(bytes[start])));
    pos = start + 1;
  }
  return out;
}

std::string Utf16ToFileName(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t from = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    const bool escaped = i < text.size() && text[i] >= kEscapedByte + 0x80 && text[i] <= kEscapedByte + 0xFF &&
                         (i == 0 || text[i - 1] < 0xD800 || text[i - 1] > 0xDBFF);
    if (i < text.size() && !escaped) continue;
    out += Utf16ToUtf8(text.substr(from, i - from));
    if (escaped) out.push_back(static_cast<char>(text[i] - kEscapedByte));
    from = i + 1;
  }
  return out;
}

bool IsValidUtf8(std::string_view utf8) {
  std::size_t pos = 0;
  bool valid = true;
  while (pos < utf8.size()) {
    DecodeUtf8(utf8, pos, valid);
    if (!valid) return false;
  }
  return true;
}

}  // namespace qv::text
