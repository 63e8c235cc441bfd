#include "platform/registry/hive_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/automation/winerror.h"
#include "platform/registry/hive_text.h"
#include "platform/registry/registry_root.h"

namespace qv::registry {
namespace {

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

bool ReadAll(int fd, std::string* out) {
  out->clear();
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

// The first line, enough to compare the generation without a full read.
bool ReadHead(int fd, std::string* out) {
  char buf[128];
  ssize_t n;
  do n = pread(fd, buf, sizeof buf, 0);
  while (n < 0 && errno == EINTR);
  if (n < 0) return false;
  out->assign(buf, static_cast<std::size_t>(n));
  return true;
}

}  // namespace

HiveFile::HiveFile(std::string folder, std::string fileName)
    : folder_(std::move(folder)), path_(folder_ + "/" + fileName), lockPath_(path_ + ".lock") {}

HiveFile::~HiveFile() {
  if (lockFd_ >= 0) close(lockFd_);
}

LONG HiveFile::OpenLockFile(bool create) {
  if (lockFd_ >= 0 && lockPid_ == getpid()) return ERROR_SUCCESS;
  if (lockFd_ >= 0) {
    // Inherited across fork: the descriptor shares the parent's lock, so a
    // child needs its own.
    close(lockFd_);
    lockFd_ = -1;
  }
  if (create && !EnsureFolder(folder_)) return ERROR_CANTWRITE;
  int flags = O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0);
  int fd = open(lockPath_.c_str(), flags, 0600);
  if (fd < 0) return create ? ERROR_CANTWRITE : ERROR_CANTOPEN;
  lockFd_ = fd;
  lockPid_ = getpid();
  return ERROR_SUCCESS;
}

LONG HiveFile::Begin(bool exclusive) {
  locked_ = false;
  LONG rc = OpenLockFile(exclusive);
  if (rc != ERROR_SUCCESS) {
    if (exclusive) return rc;
    // A reader may go on unlocked when the lock file does not exist (no
    // writer has been here yet) or cannot be opened (a read-only folder).
    return Refresh();
  }
  int r;
  do r = flock(lockFd_, exclusive ? LOCK_EX : LOCK_SH);
  while (r < 0 && errno == EINTR);
  if (r < 0) return exclusive ? ERROR_LOCK_VIOLATION : Refresh();
  locked_ = true;
  rc = Refresh();
  if (rc != ERROR_SUCCESS) End();
  return rc;
}

void HiveFile::End() {
  if (locked_) flock(lockFd_, LOCK_UN);
  locked_ = false;
}

LONG HiveFile::Refresh() {
  int fd = open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno != ENOENT) return ERROR_CANTREAD;
    if (!loaded_ || exists_ || corrupt_) {
      root_ = Key();
      generation_ = 0;
    }
    loaded_ = true;
    exists_ = false;
    corrupt_ = false;
    stamp_ = Stamp();
    return ERROR_SUCCESS;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return ERROR_CANTREAD;
  }
  Stamp now{st.st_dev, st.st_ino, st.st_size,
            static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
  if (loaded_ && exists_ && now == stamp_) {
    // Same file identity: confirm with the generation, since an inode can be
    // reused by a later version of the same size within one clock tick.
    std::string head;
    if (ReadHead(fd, &head)) {
      auto gen = ParseHiveGeneration(head);
      if ((corrupt_ && !gen) || (!corrupt_ && gen && *gen == generation_)) {
        close(fd);
        return corrupt_ ? ERROR_REGISTRY_CORRUPT : ERROR_SUCCESS;
      }
    }
  }
  std::string text;
  bool ok = ReadAll(fd, &text);
  close(fd);
  if (!ok) return ERROR_CANTREAD;
  loaded_ = true;
  exists_ = true;
  stamp_ = now;
  std::uint64_t gen = 0;
  if (!ParseHive(text, &root_, &gen)) {
    // Never replaced by an empty hive: the file stays for someone to repair
    // and every change is refused until then.
    corrupt_ = true;
    root_ = Key();
    generation_ = 0;
    return ERROR_REGISTRY_CORRUPT;
  }
  corrupt_ = false;
  generation_ = gen;
  return ERROR_SUCCESS;
}

LONG HiveFile::Commit() {
  if (corrupt_) return ERROR_REGISTRY_CORRUPT;
  std::string text = SerializeHive(root_, generation_ + 1);
  std::string tmp = path_ + ".XXXXXX";
  int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) {
    Invalidate();
    return ERROR_CANTWRITE;
  }
  struct stat st;
  bool ok = fchmod(fd, 0600) == 0 && WriteAll(fd, text) && fsync(fd) == 0 && fstat(fd, &st) == 0;
  if (close(fd) != 0) ok = false;
  if (ok && rename(tmp.c_str(), path_.c_str()) != 0) ok = false;
  if (!ok) {
    unlink(tmp.c_str());
    Invalidate();
    return ERROR_CANTWRITE;
  }
  // The rename is only durable once the folder entry is on disk.
  if (int dir = open(folder_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
    fsync(dir);
    close(dir);
  }
  generation_ += 1;
  exists_ = true;
  stamp_ = Stamp{st.st_dev, st.st_ino, st.st_size,
                 static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
  return ERROR_SUCCESS;
}

}  // namespace qv::registry
