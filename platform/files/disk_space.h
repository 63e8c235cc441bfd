#pragma once
// Free space of the file system that holds a path.
#include <optional>
#include <string_view>

#include "platform/automation/types.h"
#include "platform/system/last_error.h"

// Bytes available to the caller, total bytes and total free bytes of the
// file system holding `path` (a folder or a file; null means the current
// folder). Each output may be null. FALSE with the last error set when the
// path cannot be queried.
BOOL GetDiskFreeSpaceExW(LPCWSTR path, ULONGLONG* freeBytesAvailableToCaller, ULONGLONG* totalBytes,
                         ULONGLONG* totalFreeBytes);
BOOL GetDiskFreeSpaceExA(const char* path, ULONGLONG* freeBytesAvailableToCaller, ULONGLONG* totalBytes,
                         ULONGLONG* totalFreeBytes);
inline BOOL GetDiskFreeSpaceEx(LPCWSTR path, ULONGLONG* freeBytesAvailableToCaller, ULONGLONG* totalBytes,
                               ULONGLONG* totalFreeBytes) {
  return GetDiskFreeSpaceExW(path, freeBytesAvailableToCaller, totalBytes, totalFreeBytes);
}

namespace qv::sys {

struct DiskSpace {
  ULONGLONG availableToCaller = 0;
  ULONGLONG total = 0;
  ULONGLONG totalFree = 0;
};
std::optional<DiskSpace> QueryDiskSpace(std::string_view path);

}  // namespace qv::sys
