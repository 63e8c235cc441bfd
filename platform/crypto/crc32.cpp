/*
 * Both overloads go through zlib's crc32_z, whose size_t length takes a whole buffer in one call,
 * continuing from `previous`.
 */
#include "platform/crypto/crc32.h"

#include <zlib.h>

namespace qv::crypto {

std::uint32_t Crc32(std::span<const std::uint8_t> bytes, std::uint32_t previous) {
  return static_cast<std::uint32_t>(crc32_z(previous, bytes.data(), bytes.size()));
}

std::uint32_t Crc32(std::string_view bytes, std::uint32_t previous) {
  return static_cast<std::uint32_t>(
      crc32_z(previous, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size()));
}

}  // namespace qv::crypto
