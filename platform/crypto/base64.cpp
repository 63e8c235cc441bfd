/*
 * Turns bytes into Base64 text and back, for narrow and UTF-16 strings. The public functions only
 * pick the character type; two templates, Encode and Decode, do the work. Both handle 24 bits at a
 * time, as three bytes or four characters, and share one alphabet, from which the decoding table
 * is computed at compile time.
 */
#include "platform/crypto/base64.h"

#include <array>

namespace qv::crypto {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Inverts the alphabet: the entry for 'A' is 0, for '/' 63, and -1 marks characters outside it.
constexpr std::array<std::int8_t, 128> MakeValues() {
  std::array<std::int8_t, 128> values{};
  for (auto& v : values) v = -1;
  for (int i = 0; i < 64; ++i) values[static_cast<unsigned char>(kAlphabet[i])] = static_cast<std::int8_t>(i);
  return values;
}
constexpr std::array<std::int8_t, 128> kValues = MakeValues();

template <class String>
String Encode(std::span<const std::uint8_t> bytes, const Base64EncodeOptions& options) {
  using CharT = typename String::value_type;
  String out;
  // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
  const std::size_t chars = (bytes.size() + 2) / 3 * 4;
  out.reserve(chars + (options.lineLength != 0 ? chars / options.lineLength * options.lineSeparator.size() : 0));
  std::size_t column = 0;
  auto put = [&](char c) {
    // The separator is written only when another character follows a full line, so the text never
    // ends with one.
    if (options.lineLength != 0 && column == options.lineLength) {
      for (char s : options.lineSeparator) out.push_back(static_cast<CharT>(s));
      column = 0;
    }
    out.push_back(static_cast<CharT>(c));
    ++column;
  };
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t v = (std::uint32_t(bytes[i]) << 16) | (std::uint32_t(bytes[i + 1]) << 8) | bytes[i + 2];
    put(kAlphabet[(v >> 18) & 63]);
    put(kAlphabet[(v >> 12) & 63]);
    put(kAlphabet[(v >> 6) & 63]);
    put(kAlphabet[v & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest != 0) {
    // One or two bytes are left. Missing bytes count as zero bits, and "=" stands for each
    // character that would carry none of the data.
    std::uint32_t v = std::uint32_t(bytes[i]) << 16;
    if (rest == 2) v |= std::uint32_t(bytes[i + 1]) << 8;
    put(kAlphabet[(v >> 18) & 63]);
    put(kAlphabet[(v >> 12) & 63]);
    put(rest == 2 ? kAlphabet[(v >> 6) & 63] : '=');
    put('=');
  }
  return out;
}

template <class CharT>
Base64DecodeResult Decode(std::basic_string_view<CharT> text, Base64LineBreaks lineBreaks) {
  Base64DecodeResult result;
  // Drops the bytes decoded so far, so a failed result carries none.
  auto fail = [&](std::size_t offset) {
    result.ok = false;
    result.bytes.clear();
    result.errorOffset = offset;
    return result;
  };
  result.bytes.reserve(text.size() / 4 * 3);
  std::uint32_t group = 0;
  int filled = 0;   // characters of the current group
  int padding = 0;  // "=" seen in the current group
  bool ended = false;  // a padded group closed the data
  for (std::size_t i = 0; i < text.size(); ++i) {
    const CharT c = text[i];
    if (lineBreaks == Base64LineBreaks::kSkipped && (c == CharT('\r') || c == CharT('\n'))) continue;
    // After a padded group, only skipped line breaks may follow.
    if (ended) return fail(i);
    if (c == CharT('=')) {
      // Padding stands only in the last two places of a group.
      if (filled < 2) return fail(i);
      ++padding;
      group <<= 6;
    } else {
      const auto u = static_cast<std::uint32_t>(c);
      // A negative char becomes a huge value in the cast, so the range test also keeps it from
      // indexing the table.
      if (padding != 0 || u >= 128 || kValues[u] < 0) return fail(i);
      group = (group << 6) | static_cast<std::uint32_t>(kValues[u]);
    }
    if (++filled == 4) {
      // "TQ==" gives 19 and 16, so group is (19 * 64 + 16) << 12 = 5046272, and >> 16 leaves 77,
      // 'M'. Two "=" suppress the other two bytes.
      result.bytes.push_back(static_cast<std::uint8_t>(group >> 16));
      if (padding < 2) result.bytes.push_back(static_cast<std::uint8_t>(group >> 8));
      if (padding < 1) result.bytes.push_back(static_cast<std::uint8_t>(group));
      ended = padding != 0;
      group = 0;
      filled = 0;
      padding = 0;
    }
  }
  // The text ended inside a group; the error offset is then its length.
  if (filled != 0) return fail(text.size());
  result.ok = true;
  return result;
}

}  // namespace

std::string Base64Encode(std::span<const std::uint8_t> bytes, const Base64EncodeOptions& options) {
  return Encode<std::string>(bytes, options);
}

std::u16string Base64EncodeWide(std::span<const std::uint8_t> bytes, const Base64EncodeOptions& options) {
  return Encode<std::u16string>(bytes, options);
}

Base64DecodeResult Base64Decode(std::string_view text, Base64LineBreaks lineBreaks) {
  return Decode(text, lineBreaks);
}

Base64DecodeResult Base64Decode(std::u16string_view text, Base64LineBreaks lineBreaks) {
  return Decode(text, lineBreaks);
}

}  // namespace qv::crypto
