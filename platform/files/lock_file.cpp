/*
 * Takes and drops flock locks on one file that stays open between calls. Lock and TryLock both go
 * through Open, which records the opening process in owner_, so a descriptor inherited over fork
 * is told apart from one of our own.
 */
#include "platform/files/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

namespace qv::sys {

LockFile::LockFile(std::string path, mode_t mode) : path_(std::move(path)), mode_(mode) {}

LockFile::~LockFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool LockFile::IsOpen() const { return fd_ >= 0 && owner_ == ::getpid(); }

bool LockFile::Open(bool create) {
  if (IsOpen()) return true;
  // After a fork this closes only the child's copy; the parent's descriptor keeps its lock.
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
    locked_ = false;
  }
  // Read-only is enough for flock and lets other accounts that share the
  // file take the lock too.
  const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | (create ? O_CREAT : 0), mode_);
  if (fd < 0) return false;
  fd_ = fd;
  owner_ = ::getpid();
  return true;
}

LockFile::Result LockFile::Lock(bool exclusive, bool create) {
  if (!Open(create)) return Result::kCannotOpen;
  int rc;
  do {
    rc = ::flock(fd_, exclusive ? LOCK_EX : LOCK_SH);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) return Result::kCannotLock;
  locked_ = true;
  return Result::kLocked;
}

LockFile::Result LockFile::TryLock(bool exclusive, bool create) {
  if (!Open(create)) return Result::kCannotOpen;
  int rc;
  do {
    rc = ::flock(fd_, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB);
  } while (rc < 0 && errno == EINTR);
  if (rc < 0) return Result::kCannotLock;
  locked_ = true;
  return Result::kLocked;
}

void LockFile::Unlock() {
  // LOCK_UN through an inherited descriptor would drop the parent's lock, hence the IsOpen check.
  if (locked_ && IsOpen()) ::flock(fd_, LOCK_UN);
  locked_ = false;
}

}  // namespace qv::sys
