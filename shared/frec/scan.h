#pragma once
// Word-at-a-time searches over record text: eight bytes or four UTF-16
// units per step instead of one, for the runs between the few characters
// the reader and writer stop at.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qv::shared::frec_detail {

template <typename Ch>
struct Lanes {
  static constexpr int kBits = 8 * sizeof(Ch);
  static constexpr std::uint64_t kOnes = sizeof(Ch) == 1 ? 0x0101010101010101ull : 0x0001000100010001ull;
  static constexpr std::uint64_t kHigh = kOnes << (kBits - 1);
  static constexpr std::size_t kPerWord = 8 / sizeof(Ch);

  static std::uint64_t Load(const Ch* p) {
    std::uint64_t v;
    std::memcpy(&v, p, 8);
    return v;
  }
  // The high bit of every lane that is 0. Lanes above a 0 lane may be
  // flagged as well (a borrow), so only the lowest flag is exact.
  static std::uint64_t Zero(std::uint64_t v) { return (v - kOnes) & ~v & kHigh; }
  static std::uint64_t Equal(std::uint64_t v, Ch c) { return Zero(v ^ (kOnes * static_cast<std::uint64_t>(c))); }
  static std::size_t Lowest(std::uint64_t flags) { return static_cast<std::size_t>(__builtin_ctzll(flags)) / kBits; }
};

// Position of the first '"' or '\\' (and, with stop_at_zero, 0 character)
// in text; text.size() when there is none.
template <bool stop_at_zero, typename Ch>
std::size_t FindSpecial(std::basic_string_view<Ch> text) {
  static_assert(std::endian::native == std::endian::little);
  using L = Lanes<Ch>;
  std::size_t i = 0;
  for (; i + L::kPerWord <= text.size(); i += L::kPerWord) {
    const std::uint64_t v = L::Load(text.data() + i);
    std::uint64_t flags = L::Equal(v, Ch('"')) | L::Equal(v, Ch('\\'));
    if constexpr (stop_at_zero) flags |= L::Zero(v);
    if (flags) return i + L::Lowest(flags);
  }
  for (; i < text.size(); ++i) {
    const Ch c = text[i];
    if (c == Ch('"') || c == Ch('\\') || (stop_at_zero && c == Ch(0))) return i;
  }
  return text.size();
}

// How many line feeds text holds. Values seldom hold any: in the byte
// build memchr skips to each; in the UTF-16 build lanes equal to a line
// feed are counted a word at a time (the exact test, without borrows).
template <typename Ch>
std::size_t CountLineFeeds(std::basic_string_view<Ch> text) {
  std::size_t count = 0;
  if constexpr (sizeof(Ch) == 1) {
    const char* p = text.data();
    const char* const end = p + text.size();
    while (p != end && (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))))) {
      ++count;
      ++p;
    }
  } else {
    // Each lane counts its own line feeds, summed once per block of words
    // small enough that no lane overflows: no population count per word
    // (a library call where the processor's instruction is not assumed).
    using L = Lanes<Ch>;
    constexpr std::uint64_t kLow = ~L::kHigh;
    constexpr std::size_t kBlockWords = 0xFFFF;
    const std::size_t whole = text.size() - text.size() % L::kPerWord;
    std::size_t i = 0;
    while (i < whole) {
      const std::size_t end = std::min(whole, i + kBlockWords * L::kPerWord);
      std::uint64_t lanes = 0;
      for (; i < end; i += L::kPerWord) {
        const std::uint64_t t = L::Load(text.data() + i) ^ (L::kOnes * static_cast<std::uint64_t>('\n'));
        const std::uint64_t nonzero = (((t & kLow) + kLow) | t) & L::kHigh;
        lanes += (~nonzero & L::kHigh) >> (L::kBits - 1);
      }
      for (std::size_t lane = 0; lane < L::kPerWord; ++lane)
        count += static_cast<std::size_t>((lanes >> (lane * L::kBits)) & 0xFFFF);
    }
    for (; i < text.size(); ++i) count += text[i] == Ch('\n');
  }
  return count;
}

// Position of the first 0 character in text; text.size() when there is
// none.
template <typename Ch>
std::size_t FindZero(std::basic_string_view<Ch> text) {
  if constexpr (sizeof(Ch) == 1) {
    const void* zero = text.empty() ? nullptr : std::memchr(text.data(), 0, text.size());
    return zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - text.data()) : text.size();
  } else {
    using L = Lanes<Ch>;
    std::size_t i = 0;
#if defined(__SSE2__)
    // A long value is passed over in steps of 32 units (a 100 MB answer's
    // text is mostly one value); the step that holds the 0 is searched
    // again word by word below.
    const __m128i zero = _mm_setzero_si128();
    for (; i + 32 <= text.size(); i += 32) {
      const auto* p = reinterpret_cast<const __m128i*>(text.data() + i);
      const __m128i a = _mm_cmpeq_epi16(_mm_loadu_si128(p), zero);
      const __m128i b = _mm_cmpeq_epi16(_mm_loadu_si128(p + 1), zero);
      const __m128i c = _mm_cmpeq_epi16(_mm_loadu_si128(p + 2), zero);
      const __m128i d = _mm_cmpeq_epi16(_mm_loadu_si128(p + 3), zero);
      if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d))) != 0) break;
    }
#endif
    for (; i + L::kPerWord <= text.size(); i += L::kPerWord) {
      if (const std::uint64_t flags = L::Zero(L::Load(text.data() + i))) return i + L::Lowest(flags);
    }
    for (; i < text.size(); ++i)
      if (text[i] == Ch(0)) return i;
    return text.size();
  }
}

// Lower-cases the ASCII letters of text in place, a word at a time; false,
// with text partly changed, at the first unit above 0x7F.
template <typename Ch>
bool LowerAscii(Ch* text, std::size_t size) {
  using L = Lanes<Ch>;
  // Per lane: the bits above 0x7F, and 0x80 added to lanes from a letter on.
  constexpr std::uint64_t kNotAscii = L::kOnes * (sizeof(Ch) == 1 ? 0x80u : 0xFF80u);
  constexpr std::uint64_t kFlag = L::kOnes * 0x80;
  std::size_t i = 0;
  for (; i + L::kPerWord <= size; i += L::kPerWord) {
    std::uint64_t v = L::Load(text + i);
    if (v & kNotAscii) return false;
    // With every lane below 0x80 the sums stay inside their lanes.
    const std::uint64_t fromA = v + L::kOnes * (0x80 - 'A');
    const std::uint64_t pastZ = v + L::kOnes * (0x80 - 'Z' - 1);
    v |= ((fromA & ~pastZ) & kFlag) >> 2;
    std::memcpy(text + i, &v, 8);
  }
  for (; i < size; ++i) {
    if (text[i] & ~Ch(0x7F)) return false;
    if (text[i] >= Ch('A') && text[i] <= Ch('Z')) text[i] = static_cast<Ch>(text[i] + 32);
  }
  return true;
}

// True when no byte of text is above 0x7F.
inline bool IsAscii(std::string_view text) {
  std::uint64_t bits = 0;
  std::size_t i = 0;
  for (; i + 8 <= text.size(); i += 8) bits |= Lanes<char>::Load(text.data() + i);
  for (; i < text.size(); ++i) bits |= static_cast<unsigned char>(text[i]);
  return (bits & Lanes<char>::kHigh) == 0;
}

}  // namespace qv::shared::frec_detail
