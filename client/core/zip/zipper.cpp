/*
 * Turns each item of a folder walk into one entry of a zip archive that is already open.
 * PushFolder and PopFolder keep a stack of folder names, and AddItemIn joins that stack with the
 * item's own name for the entry name and, when it cannot open the file from a folder descriptor,
 * for the local path too. A folder's items must therefore arrive between its push and its pop.
 * File data passes through one shared buffer, so an object can handle only one item at a time.
 */
#include "client/core/zip/zipper.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "client/core/zip/entry_names.h"
#include "platform/files/descriptor.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"

namespace NAuxiliary {
namespace {

constexpr std::size_t kBufferSize = 0x20000;
// The zip format uses 0xFFFFFFFF in its 32-bit size field as the mark for a zip64 size, so a file
// of exactly that length already needs zip64.
constexpr std::uint64_t kZip64From = 0xFFFFFFFFu;

// The closer of an open entry on every way out; a failed close is thrown
// by the caller, which closes explicitly.
class OpenEntry {
 public:
  explicit OpenEntry(zipFile archive) : archive_(archive) {}
  OpenEntry(const OpenEntry&) = delete;
  OpenEntry& operator=(const OpenEntry&) = delete;
  ~OpenEntry() {
    if (archive_) zipCloseFileInZip(archive_);
  }
  int Close() {
    const int result = zipCloseFileInZip(archive_);
    archive_ = nullptr;
    return result;
  }

 private:
  zipFile archive_;
};

// EIO stands in when errno is 0, so that a failure is not thrown as the number for success.
[[noreturn]] void ThrowErrno() { throw static_cast<int>(errno != 0 ? errno : EIO); }

}  // namespace

// Only the address of names is kept, so the list must outlive the zipper.
CZipper::CZipper(std::u16string base, const CZipFileList& names, zipFile archive)
    : base_(std::move(base)), names_(&names), archive_(archive), buffer_(kBufferSize) {}

void CZipper::PushFolder(const CFileInfo& folder) {
  // The walk's base folder is not stacked, so top-level entries get no prefix; a pop for it finds
  // the stack empty and does nothing.
  if (folder.name == u".\\") return;
  std::u16string name = folder.name;
  if (!name.empty() && name.back() == u'\\') name.pop_back();
  folders_.push_back(std::move(name));
}

void CZipper::PopFolder() {
  if (!folders_.empty()) folders_.pop_back();
}

int CZipper::ZipErrorToErrno(int result) {
  if (result == ZIP_PARAMERROR) return EINVAL;
  if (result == ZIP_ERRNO) return errno;
  return 1;
}

void CZipper::AddItem(const CFileInfo& item) { AddItemIn(item, -1); }

void CZipper::AddItemIn(const CFileInfo& item, int folder) {
  const std::time_t seconds = static_cast<std::time_t>(item.time);
  std::tm parts{};
  // This failure is thrown as unsigned, the others in this method as int, so a handler needs to
  // catch both types.
  if (::gmtime_r(&seconds, &parts) == nullptr) throw static_cast<unsigned>(87);  // ERROR_INVALID_PARAMETER
  zip_fileinfo info{};
  info.tmz_date.tm_sec = static_cast<uInt>(parts.tm_sec);
  info.tmz_date.tm_min = static_cast<uInt>(parts.tm_min);
  info.tmz_date.tm_hour = static_cast<uInt>(parts.tm_hour);
  info.tmz_date.tm_mday = static_cast<uInt>(parts.tm_mday);
  info.tmz_date.tm_mon = static_cast<uInt>(parts.tm_mon);
  info.tmz_date.tm_year = static_cast<uInt>(parts.tm_year + 1900);

  std::u16string folderPart;
  for (const std::u16string& folder : folders_) folderPart += folder + u'\\';
  const bool isFolder = (item.flags & kItemFolder) != 0;
  std::u16string name = folderPart;
  if (isFolder) {
    // Trailing separators come off before one is added, so "sub" and "sub\" both end as "sub/".
    std::u16string own = item.name;
    while (!own.empty() && own.back() == u'\\') own.pop_back();
    name += own + u'\\';
  } else {
    name += names_->MapName(item);
  }
  for (char16_t& c : name) {
    if (c == u'\\') c = u'/';
  }
  // The local names stay as the walk found them; only the entry's name is
  // converted.
  const std::string entryName = EntryNameOfLocal(name);

  // The file is opened before its entry, so that a file that cannot be
  // read leaves no entry behind.
  int descriptor = -1;
  // A name with a separator, "." or ".." could lead out of the folder descriptor, so such an item
  // takes the full path instead.
  const bool oneName = item.name.find(u'\\') == std::u16string::npos && item.name != u"." && item.name != u"..";
  if (!isFolder && folder >= 0 && oneName) {
    descriptor = ::openat(folder, qv::text::Utf16ToFileName(item.name).c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) ThrowErrno();
  } else if (!isFolder) {
    const std::string local =
        qv::sys::ToNativePath(qv::text::Utf16ToFileName(base_ + (base_.empty() || base_.back() == u'\\' ? u"" : u"\\") +
                                                    folderPart + item.name));
    descriptor = ::open(local.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) ThrowErrno();
  }
  const qv::sys::Descriptor file(descriptor);
  const std::uint64_t size = std::uint64_t{item.sizeHigh} << 32 | item.sizeLow;
  const int opened = zipOpenNewFileInZip64(archive_, entryName.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                           Z_DEFLATED, Z_DEFAULT_COMPRESSION, size >= kZip64From ? 1 : 0);
  if (opened != ZIP_OK) throw ZipErrorToErrno(opened);
  OpenEntry entry(archive_);
  if (!isFolder) {
    while (true) {
      const ssize_t got = ::read(file.get(), buffer_.data(), buffer_.size());
      if (got < 0) {
        // A signal interrupted the read before any data came, so it is simply repeated.
        if (errno == EINTR) continue;
        ThrowErrno();
      }
      if (got == 0) break;
      if (zipWriteInFileInZip(archive_, buffer_.data(), static_cast<unsigned>(got)) != ZIP_OK) ThrowErrno();
    }
  }
  const int closed = entry.Close();
  if (closed != ZIP_OK) throw ZipErrorToErrno(closed);
  empty_ = false;
}

}  // namespace NAuxiliary
