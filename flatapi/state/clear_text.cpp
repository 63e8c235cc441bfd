/*
 * Zeroes memory through volatile writes; ClearText copies its bytes first, then wipes and empties
 * the vector they came from.
 */
#include "flatapi/state/clear_text.h"

namespace qv::flatapi {

void WipeMemory(void* data, std::size_t size) noexcept {
  volatile unsigned char* p = static_cast<volatile unsigned char*>(data);
  for (std::size_t i = 0; i < size; ++i) p[i] = 0;
}

ClearText::ClearText(std::vector<std::uint8_t>&& bytes) : text_(bytes.begin(), bytes.end()) {
  WipeMemory(bytes.data(), bytes.size());
  bytes.clear();
}

}  // namespace qv::flatapi
