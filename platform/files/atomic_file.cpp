/*
 * Builds the new contents in a temporary file in the target's own folder and renames it over the
 * target once everything has been written and flushed. WriteFileAtomically does this in one call
 * for contents in memory; ReplacementFile splits it into creation, writing through its descriptor
 * and Commit, and CopyFileAtomically is built on that. The temporary file has to be a sibling
 * because rename cannot cross file systems.
 */
#include "platform/files/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/files/descriptor_io.h"

namespace qv::sys {
namespace {

// "a/b" gives "a", "/b" gives "/" and "b" gives ".".
std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A fresh name made with O_EXCL, so that the umask applies to the new file
// and no other writer's temporary file is ever reused.
int CreateSibling(const std::string& path, std::string* temp, mode_t mode = 0666) {
  // The process id in the name separates processes, and the atomic counter separates the threads
  // and calls within one.
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    *temp = path + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(counter++);
    const int fd = ::open(temp->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Everything readable from `in` written to `out`; 0 or the errno.
int CopyDescriptor(int in, int out) {
  std::vector<char> buffer(1 << 16);
  for (;;) {
    const ssize_t got = ::read(in, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    // 0 would mean success to the caller, so a failed write that left no errno becomes EIO.
    if (!WriteFully(out, std::string_view(buffer.data(), static_cast<std::size_t>(got)))) return errno ? errno : EIO;
  }
}

}  // namespace

bool WriteFileAtomically(const std::string& path, std::string_view contents, std::optional<mode_t> mode,
                         struct stat* written) {
  std::string temp;
  const int fd = CreateSibling(path, &temp);
  if (fd < 0) return false;
  // fchmod sets the mode exactly, past the umask. fsync comes before the rename, so that the name
  // is not moved onto data still only in memory.
  bool ok = (!mode || ::fchmod(fd, *mode) == 0) && WriteFully(fd, contents) && ::fsync(fd) == 0 &&
            (written == nullptr || ::fstat(fd, written) == 0);
  if (::close(fd) != 0) ok = false;
  if (ok && ::rename(temp.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // The rename is only durable once the folder entry is on the disk.
  if (const int folder = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folder >= 0) {
    ::fsync(folder);
    ::close(folder);
  }
  return true;
}

ReplacementFile::ReplacementFile(std::string path, mode_t mode) : path_(std::move(path)) {
  fd_ = CreateSibling(path_, &temp_, mode);
  if (fd_ < 0) error_ = errno;
}

ReplacementFile::~ReplacementFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

// The descriptor is closed even when the flush failed, and the first error is the one kept. A
// second call finds fd_ at -1 and returns the earlier error, or EBADF after a success.
int ReplacementFile::Commit() {
  if (fd_ < 0) return error_ ? error_ : EBADF;
  int error = ::fsync(fd_) == 0 ? 0 : errno;
  if (::close(fd_) != 0 && !error) error = errno;
  fd_ = -1;
  if (!error && ::rename(temp_.c_str(), path_.c_str()) != 0) error = errno;
  committed_ = error == 0;
  error_ = error;
  return error;
}

int CopyFileAtomically(const std::string& from, const std::string& to, mode_t mode) {
  const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return errno;
  ReplacementFile out(to, mode);
  // On an error Commit is skipped, and the destructor of out removes the partial copy.
  int error = out.Fd() < 0 ? out.Error() : CopyDescriptor(in, out.Fd());
  ::close(in);
  if (!error) error = out.Commit();
  return error;
}

}  // namespace qv::sys
