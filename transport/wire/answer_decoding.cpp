#include "transport/wire/answer_decoding.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/memory/buffer_pages.h"
#include "platform/memory/large_buffer.h"

namespace qv::transport {
namespace {

constexpr char32_t kReplacement = 0xFFFD;
constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
constexpr std::uint64_t kLowBits = 0x0101010101010101ull;

// One sequence that starts with a byte of 0x80 or above, at in[pos];
// advances pos past the bytes consumed (its longest valid prefix when it
// is broken).
char32_t DecodeSequence(const unsigned char* in, std::size_t size, std::size_t& pos, bool& valid) {
  const unsigned char lead = in[pos];
  std::size_t need;
  char32_t cp;
  char32_t min;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
    cp = lead & 0x1F;
    min = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    cp = lead & 0x0F;
    min = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    cp = lead & 0x07;
    min = 0x10000;
  } else {
    ++pos;
    valid = false;
    return kReplacement;
  }
  std::size_t i = pos + 1;
  for (std::size_t k = 0; k < need; ++k, ++i) {
    if (i >= size || (in[i] & 0xC0) != 0x80) {
      pos = i;
      valid = false;
      return kReplacement;
    }
    cp = (cp << 6) | (in[i] & 0x3F);
  }
  pos = i;
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    valid = false;
    return kReplacement;
  }
  return cp;
}

// Bytes of the sequence a lead byte starts; 0 for a byte that starts none
// of more than one byte.
std::size_t SequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The bytes before a sequence that the end cuts short (a lead byte followed
// by fewer continuation bytes than it needs); all of them when none is.
// Whatever comes before such a sequence decodes the same with or without
// the bytes after it, since a sequence always ends at a byte that does not
// continue it.
std::size_t WholeSequences(const unsigned char* in, std::size_t size) {
  std::size_t k = size;
  while (k > 0 && size - k < 3 && (in[k - 1] & 0xC0) == 0x80) --k;
  if (k == 0) return size;
  const std::size_t need = SequenceLength(in[k - 1]);
  return need > size - (k - 1) ? k - 1 : size;
}

// Decodes all of in[0, size) onto the text, whose fresh pages `pages`
// (when given) makes present ahead of it while it stays in its reserved
// room.
void DecodeOnto(const unsigned char* in, std::size_t size, DecodedAnswer& result, qv::sys::LargeBufferPages* pages) {
  std::u16string& text = result.text;
  constexpr std::size_t kBlock = 8192;
  char16_t block[kBlock];
  std::size_t pos = 0;
#if defined(__SSE2__)
  // The smallest byte of the ASCII runs seen, per lane: 0 when one was 0.
  __m128i smallest = _mm_set1_epi8(-1);
#endif
  bool zero = false;
  while (pos < size) {
    char16_t* out = block;
    // Room for a step of ASCII or one sequence's two units at every step.
    char16_t* const full = block + kBlock - 32;
    while (pos < size && out <= full) {
#if defined(__SSE2__)
      // Runs of ASCII 32 bytes at a time, widened to their units by
      // interleaving with zeros.
      if (pos + 32 <= size) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + pos));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + pos + 16));
        if (_mm_movemask_epi8(_mm_or_si128(a, b)) == 0) {
          const __m128i none = _mm_setzero_si128();
          smallest = _mm_min_epu8(smallest, _mm_min_epu8(a, b));
          auto* o = reinterpret_cast<__m128i*>(out);
          _mm_storeu_si128(o, _mm_unpacklo_epi8(a, none));
          _mm_storeu_si128(o + 1, _mm_unpackhi_epi8(a, none));
          _mm_storeu_si128(o + 2, _mm_unpacklo_epi8(b, none));
          _mm_storeu_si128(o + 3, _mm_unpackhi_epi8(b, none));
          out += 32;
          pos += 32;
          continue;
        }
      }
#endif
      if (pos + 8 <= size) {
        std::uint64_t word;
        std::memcpy(&word, in + pos, sizeof word);
        if ((word & kHighBits) == 0) {
          // Bytes below 0x80: a borrow shows first at the lowest 0 byte.
          zero = zero || ((word - kLowBits) & kHighBits) != 0;
          for (int k = 0; k < 8; ++k) out[k] = in[pos + k];
          out += 8;
          pos += 8;
          continue;
        }
      }
      if (in[pos] < 0x80) {
        zero = zero || in[pos] == 0;
        *out++ = in[pos++];
        continue;
      }
      bool valid = true;
      const char32_t cp = DecodeSequence(in, size, pos, valid);
      result.wellFormed = result.wellFormed && valid;
      if (cp < 0x10000) {
        *out++ = static_cast<char16_t>(cp);
      } else {
        const char32_t offset = cp - 0x10000;
        *out++ = static_cast<char16_t>(0xD800 + (offset >> 10));
        *out++ = static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
      }
    }
    if (pages != nullptr)
      pages->Before(text.data(), (text.size() + static_cast<std::size_t>(out - block)) * sizeof(char16_t));
    text.append(block, static_cast<std::size_t>(out - block));
  }
#if defined(__SSE2__)
  zero = zero || _mm_movemask_epi8(_mm_cmpeq_epi8(smallest, _mm_setzero_si128())) != 0;
#endif
  result.holdsZero = result.holdsZero || zero;
}

}  // namespace

DecodedAnswer DecodeAnswer(std::string_view utf8) {
  DecodedAnswer result;
  // Never more UTF-16 units than bytes: a sequence of one to three bytes
  // gives one unit, one of four gives two, a broken one at least one byte
  // per replacement. The room is reserved once and filled from a block on
  // the stack, so that the text's memory is written once, not cleared
  // first.
  qv::sys::ReserveLarge(result.text, utf8.size());
  qv::sys::LargeBufferPages pages(result.text.data(), result.text.capacity() * sizeof(char16_t));
  DecodeOnto(reinterpret_cast<const unsigned char*>(utf8.data()), utf8.size(), result, &pages);
  return result;
}

AnswerDecoder::AnswerDecoder(std::size_t expectedBytes) {
  if (expectedBytes == 0) return;
  qv::sys::ReserveLarge(result_.text, expectedBytes);
  const std::size_t room = result_.text.capacity() * sizeof(char16_t);
  if (room >= qv::sys::kLargeBufferBytes)
    pages_ = std::make_unique<qv::sys::LargeBufferPages>(result_.text.data(), room);
}

void AnswerDecoder::MakePagesPresentAhead() {
  if (pages_) pages_->Ahead();
}

void AnswerDecoder::Append(std::string_view bytes) {
  const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
  std::size_t size = bytes.size();
  if (carried_ > 0) {
    // The sequence cut short last time takes what continues it; it is
    // decoded once it is whole or something else follows.
    const std::size_t need = SequenceLength(carry_[0]);
    std::size_t taken = 0;
    while (carried_ < need && taken < size && (in[taken] & 0xC0) == 0x80) carry_[carried_++] = in[taken++];
    if (carried_ < need && taken == size) return;
    DecodeOnto(carry_, carried_, result_, pages_.get());
    carried_ = 0;
    in += taken;
    size -= taken;
  }
  const std::size_t whole = WholeSequences(in, size);
  DecodeOnto(in, whole, result_, pages_.get());
  carried_ = size - whole;
  std::memcpy(carry_, in + whole, carried_);
}

DecodedAnswer AnswerDecoder::Finish() {
  DecodeOnto(carry_, carried_, result_, pages_.get());
  carried_ = 0;
  return std::move(result_);
}

}  // namespace qv::transport
