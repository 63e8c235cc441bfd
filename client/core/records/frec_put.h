#pragma once
// The pieces of the record text as the record writes them, each put at p
// with room for it made beforehand; each returns the position after it.
// Shared by the writer of a record's entries and the entries kept in their
// written form while a record is built.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace qv::core::frec_put {

// Values longer than this are length-prefixed.
inline constexpr std::size_t kLongestInlineValue = 16;
inline constexpr std::size_t kPrefixDigits = 8;

inline constexpr bool EndsBareToken(char16_t c) {
  switch (c) {
    case u' ':
    case u'\t':
    case u'\n':
    case u'\r':
    case u',':
    case u':':
    case u'{':
    case u'}':
      return true;
    default:
      return false;
  }
}

// Characters a bare text cannot hold: delimiters, white space, controls,
// a double quote; every non-ASCII character is refused too.
inline constexpr bool IsBareBreaker(char16_t c) {
  return c < 0x20 || c > 0x7F || c == u'"' || EndsBareToken(c);
}

struct BareBreakers {
  bool ascii[0x80];
  constexpr BareBreakers() : ascii() {
    for (char16_t c = 0; c < 0x80; ++c) ascii[c] = IsBareBreaker(c);
  }
};
inline constexpr BareBreakers kBareBreakers;

inline char16_t* PutRaw(char16_t* p, std::u16string_view text) {
  if (!text.empty()) std::memcpy(p, text.data(), text.size() * sizeof(char16_t));
  return p + text.size();
}

// At most 2 * size + 2 units.
inline char16_t* PutQuoted(char16_t* p, std::u16string_view text) {
  *p++ = u'"';
  for (const char16_t c : text) {
    if (c == u'\\' || c == u'"') *p++ = u'\\';
    *p++ = c;
  }
  *p++ = u'"';
  return p;
}

// Bare unless that would read back differently (a breaker inside, or a
// leading backslash, which a reader takes for a length prefix); else
// quoted: at most 2 * size + 2. Copied while it is checked, as names and
// short values are read once.
inline char16_t* PutShort(char16_t* p, std::u16string_view text) {
  bool breaks = !text.empty() && text.front() == u'\\';
  char16_t* q = p;
  for (const char16_t c : text) {
    breaks |= c >= 0x80 || kBareBreakers.ascii[c];
    *q++ = c;
  }
  return breaks ? PutQuoted(p, text) : q;
}

// At most size + 10 units.
inline char16_t* PutLengthPrefixed(char16_t* p, std::u16string_view text) {
  static constexpr char16_t kHex[] = u"0123456789abcdef";
  const std::uint32_t length = static_cast<std::uint32_t>(text.size());
  p[0] = p[kPrefixDigits + 1] = u'\\';
  for (std::size_t digit = 0; digit < kPrefixDigits; ++digit) {
    p[1 + digit] = kHex[(length >> (28 - 4 * digit)) & 0xF];
  }
  return PutRaw(p + kPrefixDigits + 2, text);
}

// Names are written as they are unless that would not read back; real
// names never need quotes.
inline char16_t* PutName(char16_t* p, std::u16string_view name) { return PutShort(p, name); }

inline char16_t* PutValue(char16_t* p, std::u16string_view value) {
  if (value.size() > kLongestInlineValue) return PutLengthPrefixed(p, value);
  return PutShort(p, value);
}

// The most an entry takes: the name quoted, the value quoted or prefixed,
// ":" and ",\r\n".
inline std::size_t EntryRoom(std::u16string_view name, std::u16string_view value) {
  const std::size_t valueRoom =
      value.size() > kLongestInlineValue ? value.size() + kPrefixDigits + 2 : 2 * value.size() + 2;
  return 2 * name.size() + 2 + valueRoom + 4;
}

}  // namespace qv::core::frec_put
