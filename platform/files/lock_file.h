#pragma once
// A file that exists only to be locked (flock), beside the data it guards,
// so that processes that change the data take turns.
#include <sys/types.h>

#include <string>

namespace qv::sys {

class LockFile {
 public:
  enum class Result {
    kLocked,
    kCannotOpen,  // missing (when not created) or not accessible
    kCannotLock,  // for TryLock also: somebody else holds it
  };

  // `mode` is given to a lock file that Lock creates.
  LockFile(std::string path, mode_t mode);
  ~LockFile();  // closing the descriptor releases the lock
  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;

  // Waits for the lock, shared or exclusive. The file is opened on first
  // use and kept open; with `create` a missing file is made.
  Result Lock(bool exclusive, bool create);
  // Takes the lock only when nobody holds it in a conflicting way; never
  // waits. The lock goes with the holder's descriptor, so a holder that
  // was killed does not keep others out.
  Result TryLock(bool exclusive, bool create);
  void Unlock();

  // Whether this process has the file open already (a process made by fork
  // has not: an inherited descriptor would share its parent's lock).
  bool IsOpen() const;

 private:
  bool Open(bool create);

  std::string path_;
  mode_t mode_;
  int fd_ = -1;
  pid_t owner_ = 0;
  bool locked_ = false;
};

}  // namespace qv::sys
