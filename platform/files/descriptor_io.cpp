/*
 * Loops over read and write until the data is finished, because one call may move only part of it
 * or be interrupted by a signal. Another failure returns false with errno as the call left it.
 */
#include "platform/files/descriptor_io.h"

#include <unistd.h>

#include <cerrno>

namespace qv::sys {

bool ReadToEnd(int fd, std::string* out) {
  out->clear();
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      // What was read before the failure stays in *out.
      return false;
    }
    if (n == 0) return true;
    out->append(buffer, static_cast<std::size_t>(n));
  }
}

bool WriteFully(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace qv::sys
