#pragma once
// The pieces of a written record text, each put at p with room for it made
// beforehand; each returns the position after it. Shared by the record's
// own writer and the record kept in its written form while it is built.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "shared/frec/char_count.h"
#include "shared/frec/scan.h"

namespace qv::shared::frec_detail {

template <typename Ch, std::size_t N>
inline Ch* PutAscii(Ch* p, const char (&text)[N]) {
  for (std::size_t i = 0; i + 1 < N; ++i) p[i] = static_cast<Ch>(text[i]);
  return p + (N - 1);
}

template <typename Ch>
inline Ch* PutRaw(Ch* p, std::basic_string_view<Ch> text) {
  if (!text.empty()) std::memcpy(p, text.data(), text.size() * sizeof(Ch));
  return p + text.size();
}

// Room the writer leaves behind the longest form of a record: PutEscaped
// stores whole words, which may reach this far beyond what it writes.
template <typename Ch>
constexpr std::size_t kOverreach = Lanes<Ch>::kPerWord;

// Lower-cases the ASCII letters of a word whose lanes are all below 0x80
// (no sum carries into the next lane then).
template <typename Ch>
inline std::uint64_t LowerAsciiWord(std::uint64_t v) {
  using L = Lanes<Ch>;
  const std::uint64_t from_a = v + L::kOnes * (0x80 - 'A');
  const std::uint64_t past_z = v + L::kOnes * (0x80 - 'Z' - 1);
  return v | (((from_a & ~past_z) & (L::kOnes * 0x80)) >> 2);
}

// A backslash before every backslash and double quote: at most twice the
// text, plus kOverreach of room. A word at a time (loaded, checked and
// stored whole), as names and most values are a few words long and
// per-unit branches or a copy call per run would cost more than the
// copying. A UTF-8 continuation byte is never a backslash or a quote, so
// multi-byte characters stay whole. With kLower, ASCII letters are
// lower-cased on the way, and any other character gives null.
template <bool kLower, typename Ch>
inline Ch* PutEscapedAs(Ch* p, std::basic_string_view<Ch> text) {
  using L = Lanes<Ch>;
  constexpr std::uint64_t kNotAscii = L::kOnes * (sizeof(Ch) == 1 ? 0x80u : 0xFF80u);
  const Ch* const s = text.data();
  const std::size_t n = text.size();
  std::size_t i = 0;
  if (n >= L::kPerWord) {
    while (i < n) {
      std::uint64_t v;
      std::size_t take;  // units of v that are text from i on
      if (i + L::kPerWord <= n) {
        v = L::Load(s + i);
        take = L::kPerWord;
      } else {
        // The last units: the text's last word, moved down to them (the
        // lanes shifted in are 0, which matches neither character).
        take = n - i;
        v = L::Load(s + n - L::kPerWord) >> (L::kBits * (L::kPerWord - take));
      }
      if constexpr (kLower) {
        if (v & kNotAscii) return nullptr;
        v = LowerAsciiWord<Ch>(v);
      }
      const std::uint64_t flags = L::Equal(v, Ch('"')) | L::Equal(v, Ch('\\'));
      std::memcpy(p, &v, sizeof v);
      if (!flags) {
        p += take;
        i += take;
        continue;
      }
      const std::size_t k = L::Lowest(flags);
      p += k;
      *p++ = Ch('\\');
      *p++ = s[i + k];
      i += k + 1;
    }
    return p;
  }
  for (; i < n; ++i) {
    Ch c = s[i];
    if constexpr (kLower) {
      if (c & ~Ch(0x7F)) return nullptr;
      if (c >= Ch('A') && c <= Ch('Z')) c = static_cast<Ch>(c + 32);
    }
    if (c == Ch('\\') || c == Ch('"')) *p++ = Ch('\\');
    *p++ = c;
  }
  return p;
}

template <typename Ch>
inline Ch* PutEscaped(Ch* p, std::basic_string_view<Ch> text) {
  return PutEscapedAs<false>(p, text);
}

// The most a value of `size` units takes with its quotes or prefix.
template <typename Ch>
inline std::size_t ValueRoom(std::size_t size, bool length_prefix_mode) {
  const std::size_t quoted = 2 * size + 2;
  // A longer value goes prefixed unless it counts 16 characters or fewer
  // (at most 64 bytes of UTF-8) or more than eight digits can say.
  if (!length_prefix_mode || size <= 16 || size > 0xFFFFFFFFu) return quoted;
  if constexpr (sizeof(Ch) == 1) {
    if (size <= 64) return quoted;
  }
  return size + 10;
}

// A backslash, the count in eight upper-case hexadecimal digits, a
// backslash.
template <typename Ch>
inline Ch* PutPrefix(Ch* p, std::size_t count) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  p[0] = p[9] = Ch('\\');
  for (int digit = 0; digit < 8; ++digit) p[1 + digit] = static_cast<Ch>(kHex[(count >> (28 - 4 * digit)) & 0xF]);
  return p + 10;
}

// One item: CR LF, the escaped name, ": ", the value quoted or prefixed,
// and the comma when more follow.
template <typename Ch>
inline Ch* PutItem(Ch* p, std::basic_string_view<Ch> name, std::basic_string_view<Ch> value, bool more,
            bool length_prefix_mode) {
  p = PutAscii(p, "\r\n");
  p = PutEscaped(p, name);
  p = PutAscii(p, ": ");
  // A text of at most 16 code units has at most 16 characters.
  const std::size_t count = (length_prefix_mode && value.size() > 16) ? CharCount(value) : 0;
  // Eight digits cannot give a larger count; such a value goes quoted.
  if (count > 16 && count <= 0xFFFFFFFFu) {
    p = PutPrefix(p, count);
    p = PutRaw(p, value);
  } else {
    *p++ = Ch('"');
    p = PutEscaped(p, value);
    *p++ = Ch('"');
  }
  if (more) *p++ = Ch(',');
  return p;
}

}  // namespace qv::shared::frec_detail
