#pragma once
// One scratch file per fuzz program, for targets whose code under test
// reads or writes a file: made once, removed when the program exits.
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace qv::fuzz {

namespace detail {
inline std::string& ScratchPath() {
  static std::string path;
  return path;
}
inline void RemoveScratchFile() { ::unlink(ScratchPath().c_str()); }
}  // namespace detail

// The path of the program's scratch file in /tmp, named after `prefix`.
inline const std::string& ScratchFile(const char* prefix) {
  static const std::string path = [prefix] {
    std::string pattern = std::string("/tmp/") + prefix + "_XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) std::abort();
    ::close(fd);
    detail::ScratchPath() = pattern;  // made before the exit handler, so it outlives it
    std::atexit(detail::RemoveScratchFile);
    return pattern;
  }();
  return path;
}

}  // namespace qv::fuzz
