// Reads arbitrary bytes as a program file's version stamp: the reader must
// stay inside the input, always end, and find a stamp only where its note
// lies whole in the input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "shared/files/file_version.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::size_t reads = 0;
  const qv::shared::ReadAt read = [&](std::uint64_t offset, std::size_t length, void* out) {
    ++reads;
    if (offset > size || length > size - offset) return false;
    std::memcpy(out, data + offset, length);
    return true;
  };
  bool is_elf = false;
  const auto stamp = qv::shared::ReadVersionStamp(read, &is_elf);
  if (stamp && !is_elf) std::abort();
  // Every table is bounded, whatever its header claims.
  if (reads > 4 * 4096 + (1 << 20)) std::abort();
  return 0;
}
