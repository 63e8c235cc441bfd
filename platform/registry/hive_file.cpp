#include "platform/registry/hive_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/automation/winerror.h"
#include "platform/registry/hive_text.h"
#include "platform/files/atomic_file.h"
#include "platform/files/descriptor_io.h"
#include "platform/files/files.h"

namespace qv::registry {
namespace {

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
    : folder_(std::move(folder)), path_(folder_ + "/" + fileName), lock_(path_ + ".lock", 0600) {}

LONG HiveFile::Begin(bool exclusive) {
  if (exclusive && !lock_.IsOpen() && !sys::CreateDirectories(folder_, 0700)) return ERROR_CANTWRITE;
  switch (lock_.Lock(exclusive, exclusive)) {
    case sys::LockFile::Result::kLocked:
      break;
    // A reader may go on unlocked when the lock file does not exist (no
    // writer has been here yet) or cannot be opened (a read-only folder).
    case sys::LockFile::Result::kCannotOpen:
      return exclusive ? ERROR_CANTWRITE : Refresh();
    case sys::LockFile::Result::kCannotLock:
      return exclusive ? ERROR_LOCK_VIOLATION : Refresh();
  }
  const LONG rc = Refresh();
  if (rc != ERROR_SUCCESS) End();
  return rc;
}

void HiveFile::End() { lock_.Unlock(); }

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
  bool ok = sys::ReadToEnd(fd, &text);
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
  struct stat st;
  if (!sys::WriteFileAtomically(path_, SerializeHive(root_, generation_ + 1), 0600, &st)) {
    Invalidate();
    return ERROR_CANTWRITE;
  }
  generation_ += 1;
  exists_ = true;
  stamp_ = Stamp{st.st_dev, st.st_ino, st.st_size,
                 static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
  return ERROR_SUCCESS;
}

}  // namespace qv::registry
