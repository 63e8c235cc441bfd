#pragma once
// The CRC-32 of ISO 3309 / IEEE 802.3 (reflected, polynomial 0xEDB88320,
// started at all ones, complemented), as zip archives and the customization
// cache use it.
#include <cstdint>
#include <span>
#include <string_view>

namespace qv::crypto {

// `previous` continues a running CRC: Crc32(b, Crc32(a)) == Crc32(a + b).
std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t previous = 0);
std::uint32_t Crc32(std::string_view bytes, std::uint32_t previous = 0);

}  // namespace qv::crypto
