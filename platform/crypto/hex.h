#pragma once
// Bytes as hexadecimal text, two digits per byte.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::crypto {

enum class HexCase { kLower, kUpper };

std::string HexEncode(std::span<const std::uint8_t> bytes, HexCase letterCase = HexCase::kLower);
std::u16string HexEncodeWide(std::span<const std::uint8_t> bytes, HexCase letterCase = HexCase::kLower);

// Digits of either case; std::nullopt for an odd length or a character
// that is not a hexadecimal digit.
std::optional<std::vector<std::uint8_t>> HexDecode(std::string_view text);
std::optional<std::vector<std::uint8_t>> HexDecode(std::u16string_view text);

}  // namespace qv::crypto
