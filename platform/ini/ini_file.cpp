#include "platform/ini/ini_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>

namespace qv::ini {
namespace {

bool ReadAll(int fd, std::string* out) {
  char buf[65536];
  for (;;) {
    ssize_t n = read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) return true;
    out->append(buf, static_cast<std::size_t>(n));
  }
}

bool WriteAll(int fd, const std::string& data) {
  const char* p = data.data();
  std::size_t left = data.size();
  while (left > 0) {
    ssize_t n = write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  return true;
}

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// O_EXCL on a fresh name so that the umask applies to new files.
int CreateTemp(const std::string& path, std::string* tmp) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    *tmp = path + ".tmp" + std::to_string(getpid()) + "." + std::to_string(counter++);
    int fd = open(tmp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

class FileLock {
 public:
  explicit FileLock(const std::string& path) {
    // Read-only is enough for flock and lets other accounts that share the
    // file take the lock too.
    fd_ = open((path + ".lock").c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return;
    int r;
    do r = flock(fd_, LOCK_EX);
    while (r < 0 && errno == EINTR);
    locked_ = r == 0;
  }
  ~FileLock() {
    if (fd_ >= 0) close(fd_);  // releases the lock
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool locked() const { return locked_; }

 private:
  int fd_ = -1;
  bool locked_ = false;
};

}  // namespace

std::optional<std::string> ReadIniBytes(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st;
  std::string bytes;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ReadAll(fd, &bytes);
  close(fd);
  if (!ok) return std::nullopt;
  return bytes;
}

bool UpdateIniFile(const std::string& givenPath, const std::function<bool(IniDocument&)>& edit) {
  std::string path = givenPath;
  if (char* real = realpath(givenPath.c_str(), nullptr)) {
    path = real;
    std::free(real);
  }
  FileLock lock(path);
  if (!lock.locked()) return false;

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
  if (!edit(doc)) return true;

  std::string tmp;
  int fd = CreateTemp(path, &tmp);
  if (fd < 0) return false;
  bool ok = (!exists || fchmod(fd, st.st_mode & 07777) == 0) && WriteAll(fd, doc.Serialize()) && fsync(fd) == 0;
  if (close(fd) != 0) ok = false;
  if (ok && rename(tmp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    unlink(tmp.c_str());
    return false;
  }
  if (int dir = open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    fsync(dir);
    close(dir);
  }
  return true;
}

}  // namespace qv::ini
