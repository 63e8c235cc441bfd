/*
 * Changes the case of UTF-16 and UTF-8 text, and compares and hashes text by its upper-case form.
 * Wide text is mapped unit by unit through Map16, with plain arithmetic for ASCII and one shared
 * locale for the rest. Pure ASCII byte text is handled byte by byte; other byte text goes through
 * UTF-16. Comparison and hash must keep folding the same way, or equal keys would get different
 * hashes.
 */
#include "platform/text/case.h"

#include <locale.h>
#include <wctype.h>

#include "platform/text/utf.h"

namespace qv::text {
namespace {

// glibc's built-in C.UTF-8 locale carries the Unicode simple case mapping;
// if it is missing, only ASCII letters change case.
locale_t UnicodeLocale() {
  // Opened once, on first use, and kept for the life of the process. If newlocale fails, the null
  // stays for good, which is why both mappers test for it.
  static const locale_t loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
  return loc;
}

char32_t MapUpper(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') ? c - 32 : c;
  const locale_t loc = UnicodeLocale();
  return loc ? static_cast<char32_t>(towupper_l(static_cast<wint_t>(c), loc)) : c;
}

char32_t MapLower(char32_t c) {
  if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
  const locale_t loc = UnicodeLocale();
  return loc ? static_cast<char32_t>(towlower_l(static_cast<wint_t>(c), loc)) : c;
}

// A UTF-16 unit maps only when the result stays a single BMP unit, so that
// lengths (and record length prefixes) never change.
char16_t Map16(char16_t c, char32_t (*map)(char32_t)) {
  // Half of a surrogate pair is no character by itself, so characters above U+FFFF keep their
  // case.
  if (c >= 0xD800 && c <= 0xDFFF) return c;
  const char32_t m = map(c);
  return (m < 0x10000 && !(m >= 0xD800 && m <= 0xDFFF)) ? static_cast<char16_t>(m) : c;
}

template <class Map>
std::string MapUtf8(std::string_view s, Map map) {
  std::string out;
  // Only a first guess: the byte length can change although the unit count does not. U+023A takes
  // two bytes, its lower case U+2C65 three.
  out.reserve(s.size());
  const std::u16string wide = Utf8ToUtf16(s);
  for (std::size_t i = 0; i < wide.size(); ++i) {
    char32_t cp = wide[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < wide.size()) {
      // Utf8ToUtf16 writes only whole pairs, so the next unit is the low half. D83D DE00 gives
      // 0x10000 + 0xF400 + 0x200 = 0x1F600, which is written back unmapped.
      cp = 0x10000 + ((cp - 0xD800) << 10) + (wide[i + 1] - 0xDC00);
      ++i;
    } else {
      cp = map(cp);
    }
    AppendUtf8(out, cp);
  }
  return out;
}

bool IsAscii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

char16_t ToUpper(char16_t c) { return Map16(c, MapUpper); }
char16_t ToLower(char16_t c) { return Map16(c, MapLower); }

std::u16string ToUpper(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) c = ToUpper(c);
  return out;
}

std::u16string ToLower(std::u16string_view s) {
  std::u16string out(s);
  for (auto& c : out) c = ToLower(c);
  return out;
}

std::string ToUpper(std::string_view utf8) {
  if (IsAscii(utf8)) {
    std::string out(utf8);
    for (auto& c : out)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return out;
  }
  return MapUtf8(utf8, [](char32_t c) { return static_cast<char32_t>(ToUpper(static_cast<char16_t>(c))); });
}

std::string ToLower(std::string_view utf8) {
  if (IsAscii(utf8)) {
    std::string out(utf8);
    for (auto& c : out)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return out;
  }
  return MapUtf8(utf8, [](char32_t c) { return static_cast<char32_t>(ToLower(static_cast<char16_t>(c))); });
}

std::strong_ordering CompareNoCase(std::u16string_view a, std::u16string_view b) {
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    char16_t x = a[i];
    char16_t y = b[i];
    // Keys and names are mostly ASCII and mostly equal unit by unit: the
    // table is asked only for what the ASCII letters do not settle.
    if (x == y) continue;
    x = x < 0x80 ? (x >= u'a' && x <= u'z' ? static_cast<char16_t>(x - 32) : x) : ToUpper(x);
    y = y < 0x80 ? (y >= u'a' && y <= u'z' ? static_cast<char16_t>(y - 32) : y) : ToUpper(y);
    // Folding up rather than down decides the order around the signs between the two alphabets:
    // 'a' counts as 0x41 and sorts before '_' (0x5F).
    if (x != y) return x <=> y;
  }
  return a.size() <=> b.size();
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

std::strong_ordering CompareNoCase(std::string_view a, std::string_view b) {
  if (IsAscii(a) && IsAscii(b)) {
    const std::size_t n = a.size() < b.size() ? a.size() : b.size();
    for (std::size_t i = 0; i < n; ++i) {
      char x = a[i], y = b[i];
      if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
      if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
      if (x != y) return static_cast<unsigned char>(x) <=> static_cast<unsigned char>(y);
    }
    return a.size() <=> b.size();
  }
  // The temporary UTF-16 strings live until the whole return expression is done, so the views hold
  // during the call.
  return CompareNoCase(std::u16string_view(Utf8ToUtf16(a)), std::u16string_view(Utf8ToUtf16(b)));
}

// Byte lengths are not compared first, because equal texts may differ in them, as U+023A and
// U+2C65 do.
bool EqualsNoCase(std::string_view a, std::string_view b) { return CompareNoCase(a, b) == 0; }

std::size_t HashNoCase(std::u16string_view s) {
  // FNV-1a over the upper-case units.
  std::size_t h = 1469598103934665603ull;
  for (char16_t c : s) {
    h ^= ToUpper(c);
    h *= 1099511628211ull;
  }
  return h;
}

std::size_t HashNoCase(std::string_view s) {
  // An ASCII byte has the value of its UTF-16 unit, so with the same start and multiplier this
  // gives the hash of the wide overload.
  if (IsAscii(s)) {
    std::size_t h = 1469598103934665603ull;
    for (char c : s) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
      h ^= static_cast<unsigned char>(c);
      h *= 1099511628211ull;
    }
    return h;
  }
  return HashNoCase(std::u16string_view(Utf8ToUtf16(s)));
}

}  // namespace qv::text
