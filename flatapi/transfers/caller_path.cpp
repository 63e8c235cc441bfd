/*
 * Reads a path from a caller's buffer and writes one back within the caller's size, taking a
 * missing size pointer as nothing to do.
 */
#include "flatapi/transfers/caller_path.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "shared/text/dbcs.h"

namespace qv::flatapi {

std::string CallerPath(const char* buffer, const std::int32_t* size) {
  if (!buffer || !size || *size <= 0) return {};
  return std::string(buffer, strnlen(buffer, static_cast<std::size_t>(*size)));
}

void CopyPathOut(std::string_view answer, std::int32_t* size, char* buffer) {
  if (!size) return;
  if (buffer && *size > 0) {
    // With a size of 10 at most 9 bytes are copied, so a 13-byte answer is cut, and the size then
    // becomes 14.
    const std::size_t most = static_cast<std::size_t>(*size) - 1;
    const std::string cut = answer.size() <= most ? std::string(answer) : qv::shared::LeftStrDBCS(answer, most);
    std::memcpy(buffer, cut.data(), cut.size());
    buffer[cut.size()] = '\0';
  }
  *size = static_cast<std::int32_t>(
      std::min<std::size_t>(answer.size() + 1, static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())));
}

}  // namespace qv::flatapi
