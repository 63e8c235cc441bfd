/*
 * Strips chunk framing from a download while writing it to the file. Write alternates between two
 * states: with no bytes left in the chunk it collects a header, otherwise it copies contents. Both
 * states live in members, so either may stop at the end of one call and resume in the next.
 */
#include "transport/streams/chunked_file_write_stream.h"

#include <algorithm>
#include <cstdio>

#include "platform/system/debug_output.h"

namespace qv::transport {

std::size_t TChunkedFileWriteStream::Write(const void* buffer, std::size_t count) {
  if (!chunked_) {
    WriteAll(buffer, count);
    fileBytes_ += static_cast<std::int64_t>(count);
    return count;
  }
  if (finished_) return 0;
  const auto* bytes = static_cast<const unsigned char*>(buffer);
  std::size_t used = 0;
  while (used < count && !finished_) {
    if (bytesLeft_ == 0) {
      while (headerFill_ < 4 && used < count) header_[headerFill_++] = bytes[used++];
      if (headerFill_ < 4) break;
      headerFill_ = 0;
      // Header bytes 00 00 01 00 give 256.
      bytesLeft_ = (std::uint32_t{header_[0]} << 24) | (std::uint32_t{header_[1]} << 16) |
                   (std::uint32_t{header_[2]} << 8) | std::uint32_t{header_[3]};
      char line[96];
      std::snprintf(line, sizeof line, "TChunkedFileWriteStream.Write: Starting new chunk: chunk size = %u",
                    static_cast<unsigned>(bytesLeft_));
      OutputDebugStringA(line);
      // Ends the loop, so bytes behind the end chunk are not counted as used.
      if (bytesLeft_ == 0) finished_ = true;
      continue;
    }
    const std::size_t n = std::min<std::size_t>(bytesLeft_, count - used);
    WriteAll(bytes + used, n);
    fileBytes_ += static_cast<std::int64_t>(n);
    used += n;
    bytesLeft_ -= static_cast<std::uint32_t>(n);
  }
  return used;
}

}  // namespace qv::transport
