#pragma once
// Base64 with the standard alphabet of RFC 4648 ("+", "/", "=" padding).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::crypto {

struct Base64EncodeOptions {
  // Characters per line; 0 writes one line. The last line is shorter and
  // is not followed by a separator.
  std::size_t lineLength = 0;
  std::string_view lineSeparator = "\n";
};

std::string Base64Encode(std::span<const std::uint8_t> bytes, const Base64EncodeOptions& options = {});
std::u16string Base64EncodeWide(std::span<const std::uint8_t> bytes, const Base64EncodeOptions& options = {});

enum class Base64LineBreaks {
  kRejected,  // any character outside the alphabet is bad input
  kSkipped,   // CR and LF anywhere are skipped (text broken into lines)
};

struct Base64DecodeResult {
  bool ok = false;
  std::vector<std::uint8_t> bytes;  // empty unless ok
  // Where the bad input was found (a character offset in the text) when
  // not ok.
  std::size_t errorOffset = 0;
};

// Strict: the text (line breaks aside) must be groups of four characters of
// the alphabet, "=" only as the last one or two characters of the last
// group. Unused low bits of the last group are ignored. The empty text
// decodes to no bytes.
Base64DecodeResult Base64Decode(std::string_view text, Base64LineBreaks lineBreaks = Base64LineBreaks::kRejected);
Base64DecodeResult Base64Decode(std::u16string_view text, Base64LineBreaks lineBreaks = Base64LineBreaks::kRejected);

}  // namespace qv::crypto
