#pragma once
// The test server programs note each start and end in a log file named on
// their command line, one line each: "start <pid>", "end <pid>".
#include <fcntl.h>
#include <unistd.h>

#include <string>

namespace qv::local_server::testing {

inline void NoteInLog(const std::string& path, const char* what) {
  const int fd = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;
  const std::string line = std::string(what) + " " + std::to_string(getpid()) + "\n";
  [[maybe_unused]] const ssize_t written = write(fd, line.data(), line.size());
  close(fd);
}

}  // namespace qv::local_server::testing
