#pragma once
// A file or folder that belongs to another user, for the checks that must
// refuse one. Running as root the test makes it in its folder and gives it
// to another account; otherwise the system's own (root's) serve, which the
// checks only read.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

inline constexpr uid_t kOtherUser = 65534;

inline std::string ForeignFolder(const std::string& scratch) {
  if (::geteuid() != 0) return "/usr";
  const std::string path = scratch + "/foreign";
  ::mkdir(path.c_str(), 0755);
  if (::chown(path.c_str(), kOtherUser, kOtherUser) != 0) return {};
  return path;
}

inline std::string ForeignFile(const std::string& scratch, const std::string& text) {
  if (::geteuid() != 0) return "/etc/passwd";
  const std::string path = scratch + "/foreign.txt";
  std::ofstream(path) << text;
  if (::chown(path.c_str(), kOtherUser, kOtherUser) != 0) return {};
  return path;
}
