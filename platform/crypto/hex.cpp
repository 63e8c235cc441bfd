/*
 * Converts between bytes and hexadecimal text, for narrow and UTF-16 strings, through one template
 * for each direction. Encoding cannot meet bad input; decoding gives either all the bytes or none.
 */
#include "platform/crypto/hex.h"

namespace qv::crypto {
namespace {

constexpr char kLower[] = "0123456789abcdef";
constexpr char kUpper[] = "0123456789ABCDEF";

template <class String>
String Encode(std::span<const std::uint8_t> bytes, HexCase letterCase) {
  const char* digits = letterCase == HexCase::kUpper ? kUpper : kLower;
  String out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    // The high half comes first: 0xAF gives "af", from indexes 10 and 15.
    out.push_back(static_cast<typename String::value_type>(digits[b >> 4]));
    out.push_back(static_cast<typename String::value_type>(digits[b & 0x0F]));
  }
  return out;
}

// Returns 0 to 15, or -1 for a character that is no digit. It compares ranges rather than indexing
// a table, so wide characters need no bounds check.
template <class CharT>
int Digit(CharT c) {
  if (c >= CharT('0') && c <= CharT('9')) return static_cast<int>(c - CharT('0'));
  if (c >= CharT('a') && c <= CharT('f')) return static_cast<int>(c - CharT('a')) + 10;
  if (c >= CharT('A') && c <= CharT('F')) return static_cast<int>(c - CharT('A')) + 10;
  return -1;
}

template <class CharT>
std::optional<std::vector<std::uint8_t>> Decode(std::basic_string_view<CharT> text) {
  // Checked first because the loop reads text[i + 1]. Empty text passes and gives an empty vector,
  // not std::nullopt.
  if (text.size() % 2 != 0) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    int hi = Digit(text[i]);
    int lo = Digit(text[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
  }
  return out;
}

}  // namespace

std::string HexEncode(std::span<const std::uint8_t> bytes, HexCase letterCase) {
  return Encode<std::string>(bytes, letterCase);
}

std::u16string HexEncodeWide(std::span<const std::uint8_t> bytes, HexCase letterCase) {
  return Encode<std::u16string>(bytes, letterCase);
}

std::optional<std::vector<std::uint8_t>> HexDecode(std::string_view text) { return Decode(text); }
std::optional<std::vector<std::uint8_t>> HexDecode(std::u16string_view text) { return Decode(text); }

}  // namespace qv::crypto
