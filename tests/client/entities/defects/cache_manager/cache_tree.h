#pragma once
// A cache folder built for a test: entries with the sizes and ages a case
// needs. Files are sparse, so a cache of a hundred MiB costs nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "client/core/module/cache_folder.h"
#include "platform/text/utf.h"
#include "tests/client/support/scratch_folder.h"

namespace qv::testing {

// The calendar time the cases run at (Unix time 0x6b49d200).
inline constexpr LONGLONG kCacheTestNow = 1800000000;
inline constexpr long long kMiB = 1048576;

class CacheTree {
 public:

  // A marked cache folder is made by the client, as the client makes it.
  explicit CacheTree(LONGLONG nowSeconds, bool marked = true) : now_(nowSeconds) {
    if (marked) {
      qv::core::MarkCacheFolder(qv::text::Utf8ToUtf16(Cache()));
    } else {
      std::filesystem::create_directories(Cache());
    }
  }

  // The scratch folder that holds the cache and the place beside it.
  std::string Root() const { return scratch_.path().string(); }
  std::string Cache() const { return (scratch_.path() / "cache").string(); }
  // A place beside the cache that a sweep must never touch.
  std::string Outside() const { return (scratch_.path() / "outside").string(); }
  std::string Path(const std::string& relative) const { return Cache() + "/" + relative; }

  void File(const std::string& relative, long long bytes, int daysAgo = 0) const {
    const std::string path = Path(relative);
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd >= 0) {
      if (::ftruncate(fd, bytes) != 0) {}
      ::close(fd);
    }
    Age(relative, daysAgo);
  }
  // A folder holding one file of the size; both of the age.
  void Folder(const std::string& relative, long long bytes, int daysAgo) const {
    File(relative + "/data.bin", bytes, daysAgo);
    Age(relative, daysAgo);
  }
  void Link(const std::string& relative, const std::string& target, int daysAgo = 0) const {
    std::filesystem::create_directories(std::filesystem::path(Path(relative)).parent_path());
    std::filesystem::create_symlink(target, Path(relative));
    Age(relative, daysAgo);
  }
  // Last access and last write `daysAgo` days before now (links themselves).
  void Age(const std::string& relative, int daysAgo) const {
    const timespec when{static_cast<time_t>(now_ - static_cast<LONGLONG>(daysAgo) * 86400), 0};
    const timespec times[2] = {when, when};
    ::utimensat(AT_FDCWD, Path(relative).c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
  bool Exists(const std::string& relative) const {
    struct stat info {};
    return ::lstat(Path(relative).c_str(), &info) == 0;
  }

 private:
  ScratchFolder scratch_;
  LONGLONG now_;
};

}  // namespace qv::testing
