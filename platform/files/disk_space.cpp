/*
 * Asks statvfs about the file system that holds a path and gives the result in bytes. The two
 * GetDiskFreeSpaceEx functions differ only in how they receive the path: both go through
 * QueryDiskSpace, which sets the last error on failure, and Report, which fills the outputs.
 */
#include "platform/files/disk_space.h"

#include <sys/statvfs.h>

#include <cerrno>
#include <string>

#include "platform/system/last_error.h"
#include "platform/text/utf.h"

namespace qv::sys {

std::optional<DiskSpace> QueryDiskSpace(std::string_view path) {
  // The copy gives statvfs the terminated string that a string_view does not promise.
  std::string p(path.empty() ? std::string_view(".") : path);
  struct statvfs vfs {};
  if (::statvfs(p.c_str(), &vfs) != 0) {
    SetLastErrorFromErrno(errno);
    return std::nullopt;
  }
  // The block counts are in units of f_frsize; f_bsize stands in when that is 0. A unit of 4096
  // and an f_bavail of 1000 give 4096000 bytes.
  const ULONGLONG unit = vfs.f_frsize != 0 ? vfs.f_frsize : vfs.f_bsize;
  DiskSpace space;
  // f_bavail leaves out the blocks reserved for privileged users, which f_bfree includes.
  space.availableToCaller = static_cast<ULONGLONG>(vfs.f_bavail) * unit;
  space.total = static_cast<ULONGLONG>(vfs.f_blocks) * unit;
  space.totalFree = static_cast<ULONGLONG>(vfs.f_bfree) * unit;
  return space;
}

namespace {

// On failure the outputs are left untouched.
BOOL Report(const std::optional<DiskSpace>& space, ULONGLONG* available, ULONGLONG* total, ULONGLONG* totalFree) {
  if (!space) return FALSE;
  if (available != nullptr) *available = space->availableToCaller;
  if (total != nullptr) *total = space->total;
  if (totalFree != nullptr) *totalFree = space->totalFree;
  return TRUE;
}

}  // namespace
}  // namespace qv::sys

BOOL GetDiskFreeSpaceExA(const char* path, ULONGLONG* freeBytesAvailableToCaller, ULONGLONG* totalBytes,
                         ULONGLONG* totalFreeBytes) {
  return qv::sys::Report(qv::sys::QueryDiskSpace(path != nullptr ? path : ""), freeBytesAvailableToCaller,
                         totalBytes, totalFreeBytes);
}

BOOL GetDiskFreeSpaceExW(LPCWSTR path, ULONGLONG* freeBytesAvailableToCaller, ULONGLONG* totalBytes,
                         ULONGLONG* totalFreeBytes) {
  std::string p = path != nullptr ? qv::text::Utf16ToUtf8(path) : std::string();
  return qv::sys::Report(qv::sys::QueryDiskSpace(p), freeBytesAvailableToCaller, totalBytes, totalFreeBytes);
}
