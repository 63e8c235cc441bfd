/*
 * Reads an ini file as plain bytes and changes it by parsing, editing and replacing it whole.
 * UpdateIniFile resolves the path, takes the lock, and only then reads, so that no other locked
 * update falls between its read and its write.
 */
#include "platform/ini/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "platform/files/atomic_file.h"
#include "platform/files/descriptor_io.h"
#include "platform/files/lock_file.h"

namespace qv::ini {

std::optional<std::string> ReadIniBytes(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st;
  std::string bytes;
  // Opening a folder read-only succeeds, so the type is checked before the read.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && sys::ReadToEnd(fd, &bytes);
  close(fd);
  if (!ok) return std::nullopt;
  return bytes;
}

bool UpdateIniFile(const std::string& givenPath, const std::function<bool(IniDocument&)>& edit) {
  // A path that does not resolve, such as a file not yet made, is used as given.
  std::string path = givenPath;
  if (char* real = realpath(givenPath.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }
  sys::LockFile lock(path + ".lock", 0644);
  if (lock.Lock(/*exclusive=*/true, /*create=*/true) != sys::LockFile::Result::kLocked) return false;

  struct stat st;
  bool exists = stat(path.c_str(), &st) == 0;
  if (exists && !S_ISREG(st.st_mode)) return false;
  std::string bytes;
  if (exists) {
    auto read = ReadIniBytes(path);
    if (!read) return false;
    bytes = std::move(*read);
  }
  IniDocument doc = IniDocument::Parse(bytes);
  // An edit without effect counts as success.
  if (!edit(doc)) return true;

  // A new file gets 0666 less the umask; an existing one keeps its mode.
  const std::optional<mode_t> mode = exists ? std::optional<mode_t>(st.st_mode & 07777) : std::nullopt;
  return sys::WriteFileAtomically(path, doc.Serialize(), mode);
}

}  // namespace qv::ini
