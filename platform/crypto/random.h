#pragma once
// Random bytes from the cryptographically secure generator.
#include <cstdint>
#include <span>
#include <vector>

namespace qv::crypto {

// False when the generator could not be seeded (the buffer is then
// cleared); callers must not go on with the bytes.
[[nodiscard]] bool FillRandom(std::span<std::uint8_t> buffer);

// Throws std::runtime_error when the generator fails.
std::vector<std::uint8_t> RandomBytes(std::size_t count);

}  // namespace qv::crypto
