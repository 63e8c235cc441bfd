#include "client/entities/defects/cache_manager/tree_removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace qv::defects {

int OpenFolderAt(int parent, const char* name) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  const int fd = ::openat(parent, name, kFlags | O_NOATIME);
  // O_NOATIME is refused for folders of other owners.
  if (fd < 0 && errno == EPERM) return ::openat(parent, name, kFlags);
  return fd;
}

ULONGLONG CountedSize(const struct stat& info, ULONGLONG clusterSize) {
  if (S_ISDIR(info.st_mode) || info.st_size <= 0) return 0;
  const auto size = static_cast<ULONGLONG>(info.st_size);
  if (clusterSize == 0) return size;
  return (size + clusterSize - 1) / clusterSize * clusterSize;
}

Removal RemoveEntry(int parent, const char* name, ULONGLONG clusterSize, const std::atomic<bool>* stop) {
  Removal result;
  struct stat info {};
  if (::fstatat(parent, name, &info, AT_SYMLINK_NOFOLLOW) != 0) return result;
  if (!S_ISDIR(info.st_mode)) {
    if (::unlinkat(parent, name, 0) == 0) {
      result.bytes = CountedSize(info, clusterSize);
      result.complete = true;
    }
    return result;
  }
  // O_NOFOLLOW: a folder swapped for a link since the fstatat is not
  // entered.
  const int fd = OpenFolderAt(parent, name);
  if (fd < 0) return result;
  // Entries of a folder that is not writable cannot be removed; the folder
  // is this user's cache, so it is made writable as the removal needs.
  ::fchmod(fd, (info.st_mode & 07777) | S_IRWXU);
  DIR* folder = ::fdopendir(fd);
  if (!folder) {
    ::close(fd);
    return result;
  }
  bool complete = true;
  while (const dirent* entry = ::readdir(folder)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (stop && stop->load(std::memory_order_relaxed)) {
      complete = false;
      break;
    }
    const Removal inner = RemoveEntry(::dirfd(folder), entry->d_name, clusterSize, stop);
    result.bytes += inner.bytes;
    complete = complete && inner.complete;
  }
  ::closedir(folder);
  result.complete = complete && ::unlinkat(parent, name, AT_REMOVEDIR) == 0;
  return result;
}

}  // namespace qv::defects
