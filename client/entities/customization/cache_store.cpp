/*
 * Keeps section texts as files in a private folder, leaving their format to EncodeCacheFile and
 * DecodeCacheFile. Read and Write both begin with Ready, which prepares the folder and the key on
 * the first call and remembers the outcome. A failed first attempt therefore keeps the cache off
 * for as long as the object lives.
 */
#include "client/entities/customization/cache_store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/entities/customization/cache_file.h"
#include "platform/crypto/random.h"
#include "platform/files/atomic_file.h"
#include "platform/files/files.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"

namespace qv::customization {
namespace {

constexpr std::string_view kKeyFile = "Cache.key";
// 32 hexadecimal digits, 4 hyphens and 2 parentheses.
constexpr std::size_t kKeyChars = 38;
constexpr std::size_t kMaxFileBytes = kMaxStoredBytes + 4096;
constexpr unsigned kMessageCantCreate = 264;

// A folder or file that is ours and closed to everyone else, as lstat sees
// it (a symbolic link is neither).
bool Private(const struct stat& info) {
  // A single group or other bit is enough to fail: mode 0600 passes, 0640 does not.
  return info.st_uid == geteuid() && (info.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

// The whole file, when it is a regular file of ours no larger than the
// limit; nothing otherwise.
bool ReadPrivateFile(const std::string& path, std::size_t limit, std::string& bytes) {
  // O_NOFOLLOW refuses a symbolic link as the last part of the path. The checks then use fstat on
  // the open descriptor, so they concern the very file that is read, even if the path is replaced
  // meanwhile.
  const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  bool sound = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && Private(info) &&
               static_cast<std::uintmax_t>(info.st_size) <= limit;
  if (sound) {
    bytes.assign(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t done = 0;
    while (sound && done < bytes.size()) {
      // One read may return less than asked, hence the loop. An end of file before the expected
      // size counts as failure, so a file that shrinks is not taken half read.
      const ssize_t got = read(fd, bytes.data() + done, bytes.size() - done);
      if (got > 0) done += static_cast<std::size_t>(got);
      else if (got < 0 && errno == EINTR) continue;
      else sound = false;
    }
  }
  close(fd);
  return sound;
}

// A new key: a class-identifier text of random bytes, "(xxxxxxxx-...)".
std::string NewKey() {
  const std::vector<std::uint8_t> b = qv::crypto::RandomBytes(16);
  char text[kKeyChars + 1];
  std::snprintf(text, sizeof text, "(%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x)", b[0],
                b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
  return text;
}

}  // namespace

CacheStore::CacheStore(std::string folder, bool enabled) : folder_(std::move(folder)), enabled_(enabled) {}

std::string CacheStore::FolderOf(const CBstr& cacheFolder, const CBstr& projectFolder) {
  std::string base = qv::sys::ToNativePath(qv::text::Utf16ToUtf8(cacheFolder.View()));
  // Avoids a doubled slash: both "/c" and "/c/" with project folder "P1" give
  // "/c/P1/Customization".
  if (!base.empty() && base.back() != '/') base += '/';
  return base + qv::text::Utf16ToUtf8(projectFolder.View()) + "/Customization";
}

std::string CacheStore::PathOf(std::u16string_view section) const {
  return folder_ + "/" + qv::text::Utf16ToUtf8(section) + "Cust.frc";
}

bool CacheStore::Ready() {
  if (checked_) return ready_;
  // Set before any step that can fail, so later calls return false at once instead of trying
  // again.
  checked_ = true;
  if (!enabled_ || folder_.empty()) return false;
  const std::size_t parent = folder_.rfind('/');
  if (parent != std::string::npos && parent > 0) qv::sys::CreateDirectories(folder_.substr(0, parent));
  // The last folder is made here and not by CreateDirectories, so that it starts with mode 0700.
  // One that exists already is accepted only if it passes the lstat check below.
  if (mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) return false;
  struct stat info {};
  if (lstat(folder_.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || !Private(info)) return false;
  const std::string keyPath = folder_ + "/" + std::string(kKeyFile);
  std::string key;
  // A key that cannot be read as a private file of exactly 38 characters is replaced. Section
  // files made with the former key then fail their digest and read as empty until they are written
  // again.
  if (!ReadPrivateFile(keyPath, kKeyChars, key) || key.size() != kKeyChars) {
    key = NewKey();
    if (!qv::sys::WriteFileAtomically(keyPath, key, 0600)) return false;
  }
  key_ = std::move(key);
  ready_ = true;
  return true;
}

CBstr CacheStore::Read(std::u16string_view section) {
  if (!Ready()) return CBstr();
  std::string bytes;
  if (!ReadPrivateFile(PathOf(section), kMaxFileBytes, bytes)) return CBstr();
  return DecodeCacheFile(key_, bytes);
}

void CacheStore::Write(std::u16string_view section, const CBstr& text) {
  if (!Ready()) return;
  const std::string bytes = EncodeCacheFile(key_, text);
  if (bytes.empty() || !qv::sys::WriteFileAtomically(PathOf(section), bytes, 0600)) {
    Global::MakeFormatError(kMessageCantCreate, errno);
  }
}

}  // namespace qv::customization
