#include "client/core/zip/unzipper.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <map>
#include <optional>
#include <unordered_map>

#include <unzip.h>

#include "client/core/files/exception.h"
#include "client/core/zip/entry_names.h"
#include "platform/files/atomic_file.h"
#include "platform/files/containment.h"
#include "platform/files/path_conversion.h"
#include "platform/system/last_error.h"
#include "platform/text/utf.h"

namespace NAuxiliary {
namespace {

constexpr std::size_t kBufferSize = 0x20000;
constexpr unsigned long kHostUnix = 3;

std::string Native(std::u16string_view path) { return qv::sys::ToNativePath(qv::text::Utf16ToFileName(path)); }

[[noreturn]] void ThrowErrno() { throw static_cast<int>(errno != 0 ? errno : EIO); }
[[noreturn]] void ThrowSystemError() { throw static_cast<unsigned>(qv::sys::Win32ErrorFromErrno(errno)); }

class Archive {
 public:
  explicit Archive(unzFile file) : file_(file) {}
  ~Archive() {
    if (file_) unzClose(file_);
  }
  Archive(const Archive&) = delete;
  Archive& operator=(const Archive&) = delete;
  unzFile get() const { return file_; }

 private:
  unzFile file_;
};

constexpr unsigned long kUtf8NameFlag = 1ul << 11;

struct Entry {
  std::string stored;  // the name's bytes as the archive holds them
  std::string name;    // UTF-8, with '/' separators; empty when it has none
  unz_file_info64 info{};
};

[[noreturn]] void Refuse(const Entry& entry, std::u16string_view reason) {
  ThrowServerException("CUnzipper::Extract", E_INVALIDARG, u"The archive entry '%s' is refused: %s",
                       {ShownEntryName(entry.stored), std::u16string(reason)});
}

[[noreturn]] void Refuse(const Entry& entry, qv::sys::PathRefusal refusal) {
  Refuse(entry, qv::text::Utf8ToUtf16(qv::sys::DescribeRefusal(refusal)));
}

Entry ReadEntry(unzFile archive) {
  Entry entry;
  char small[260];
  int result = unzGetCurrentFileInfo64(archive, &entry.info, small, sizeof small, nullptr, 0, nullptr, 0);
  if (result != UNZ_OK) throw CUnzipper::UnzipErrorToErrno(result);
  if (entry.info.size_filename >= sizeof small) {
    entry.stored.resize(entry.info.size_filename);
    result = unzGetCurrentFileInfo64(archive, &entry.info, entry.stored.data(), entry.stored.size(), nullptr, 0,
                                     nullptr, 0);
    if (result != UNZ_OK) throw CUnzipper::UnzipErrorToErrno(result);
  } else {
    entry.stored.assign(small, entry.info.size_filename);
  }
  // Every local call takes the decoded name: a name made from the stored
  // bytes elsewhere would be another file, or a folder no check saw.
  std::optional<std::string> name = LocalNameOfEntry(entry.stored, (entry.info.flag & kUtf8NameFlag) != 0);
  if (!name) Refuse(entry, u"its name is marked UTF-8 but is not");
  entry.name = std::move(*name);
  for (char& c : entry.name) {
    if (c == '\\') c = '/';
  }
  return entry;
}

bool IsFolderEntry(const Entry& entry) { return !entry.name.empty() && entry.name.back() == '/'; }

// The entry's path below the target, without a folder's trailing '/'.
std::string RelativeName(const Entry& entry) {
  std::string name = entry.name;
  while (!name.empty() && name.back() == '/') name.pop_back();
  return name;
}

void Check(const Entry& entry) {
  const std::string name = RelativeName(entry);
  if (name.empty()) Refuse(entry, qv::sys::PathRefusal::kEmpty);
  const qv::sys::PathRefusal refusal = qv::sys::CheckRelativePath(std::string_view(name));
  if (refusal != qv::sys::PathRefusal::kNone) Refuse(entry, refusal);
  if ((entry.info.version >> 8) == kHostUnix && ((entry.info.external_fa >> 16) & S_IFMT) == S_IFLNK) {
    Refuse(entry, qv::sys::PathRefusal::kSymlink);
  }
}

// Two entries stored under different names must not become one file, the
// second silently replacing the first: names that differ only in how they
// were encoded read the same once decoded. The same stored name twice is
// the same file, written again.
class SameFileCheck {
 public:
  void Check(const Entry& entry) {
    if (IsFolderEntry(entry)) return;
    const auto [found, added] = storedOf_.emplace(RelativeName(entry), entry.stored);
    if (!added && found->second != entry.stored) Refuse(entry, u"another entry names the same file");
  }

 private:
  std::unordered_map<std::string, std::string> storedOf_;
};

std::time_t EntryTime(const unz_file_info64& info) {
  std::tm parts{};
  parts.tm_sec = static_cast<int>(info.tmu_date.tm_sec);
  parts.tm_min = static_cast<int>(info.tmu_date.tm_min);
  parts.tm_hour = static_cast<int>(info.tmu_date.tm_hour);
  parts.tm_mday = static_cast<int>(info.tmu_date.tm_mday);
  parts.tm_mon = static_cast<int>(info.tmu_date.tm_mon);
  parts.tm_year = static_cast<int>(info.tmu_date.tm_year) - 1900;
  return ::timegm(&parts);
}

// The native path of the entry below the target, its missing folders made
// along that same path; no existing component may be a link.
std::string Place(const std::string& target, const Entry& entry) {
  std::string joined;
  const qv::sys::PathRefusal refusal = qv::sys::JoinBelow(target, qv::text::Utf8ToUtf16(RelativeName(entry)), joined);
  if (refusal != qv::sys::PathRefusal::kNone) Refuse(entry, refusal);
  // The folders above the entry, parents first, and a folder entry's own.
  const std::size_t end = IsFolderEntry(entry) ? joined.size() : joined.rfind('/');
  for (std::size_t slash = joined.find('/', target.size() + 1); slash != std::string::npos && slash <= end;
       slash = joined.find('/', slash + 1)) {
    if (::mkdir(joined.substr(0, slash).c_str(), 0777) != 0 && errno != EEXIST) ThrowSystemError();
  }
  if (IsFolderEntry(entry) && ::mkdir(joined.c_str(), 0777) != 0 && errno != EEXIST) ThrowSystemError();
  return joined;
}

}  // namespace

CUnzipper::CUnzipper(std::u16string target) : target_(std::move(target)), buffer_(kBufferSize) {}

int CUnzipper::UnzipErrorToErrno(int result) {
  switch (result) {
    case UNZ_CRCERROR: return 23;
    case UNZ_BADZIPFILE: return 11;
    case UNZ_PARAMERROR: return EINVAL;
    case UNZ_ERRNO: return errno;
    default: return 1;
  }
}

void CUnzipper::Extract(const std::u16string& archivePath) {
  std::string target = Native(target_);
  while (target.size() > 1 && target.back() == '/') target.pop_back();
  errno = 0;
  const Archive archive(unzOpen64(Native(archivePath).c_str()));
  if (!archive.get()) ThrowErrno();

  // Every name is checked before anything is written.
  SameFileCheck sameFile;
  int step = unzGoToFirstFile(archive.get());
  while (step == UNZ_OK) {
    const Entry entry = ReadEntry(archive.get());
    Check(entry);
    sameFile.Check(entry);
    step = unzGoToNextFile(archive.get());
  }
  if (step != UNZ_END_OF_LIST_OF_FILE) throw UnzipErrorToErrno(step);

  std::map<std::string, std::time_t> folderTimes;
  for (step = unzGoToFirstFile(archive.get()); step == UNZ_OK; step = unzGoToNextFile(archive.get())) {
    const Entry entry = ReadEntry(archive.get());
    const std::string path = Place(target, entry);
    if (IsFolderEntry(entry)) {
      folderTimes[path] = EntryTime(entry.info);
      continue;
    }
    // Written beside its place and renamed over it once whole: another
    // process of the user may be reading the same cached file, and one
    // emptied for rewriting would read as an empty file. The rename also
    // replaces a read-only copy left by an earlier load.
    qv::sys::ReplacementFile file(path, 0666);
    if (file.Fd() < 0) {
      errno = file.Error();
      ThrowErrno();
    }
    int result = unzOpenCurrentFile(archive.get());
    if (result != UNZ_OK) throw UnzipErrorToErrno(result);
    while (true) {
      const int got = unzReadCurrentFile(archive.get(), buffer_.data(), static_cast<unsigned>(buffer_.size()));
      if (got < 0) {
        unzCloseCurrentFile(archive.get());
        throw UnzipErrorToErrno(got);
      }
      if (got == 0) break;
      const char* data = buffer_.data();
      std::size_t left = static_cast<std::size_t>(got);
      while (left > 0) {
        const ssize_t written = ::write(file.Fd(), data, left);
        if (written <= 0) {
          if (written < 0 && errno == EINTR) continue;
          unzCloseCurrentFile(archive.get());
          ThrowErrno();
        }
        data += written;
        left -= static_cast<std::size_t>(written);
      }
    }
    // The last-access time is kept; a file whose time cannot be set is
    // still extracted.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {EntryTime(entry.info), 0}};
    ::futimens(file.Fd(), times);
    // The entry's checksum is checked on closing it; an entry that fails it
    // is still put in place, as it was read, before the failure is thrown.
    result = unzCloseCurrentFile(archive.get());
    if (const int error = file.Commit()) {
      errno = error;
      ThrowErrno();
    }
    if (result != UNZ_OK) throw UnzipErrorToErrno(result);
  }
  if (step != UNZ_END_OF_LIST_OF_FILE) throw UnzipErrorToErrno(step);
  for (const auto& [folder, time] : folderTimes) {
    const struct timespec times[2] = {{0, UTIME_OMIT}, {time, 0}};
    if (::utimensat(AT_FDCWD, folder.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) break;
  }
}

}  // namespace NAuxiliary
