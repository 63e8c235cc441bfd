#pragma once
// Small helpers on local files named by library texts (backslashes, a
// drive naming the file-system root; see ToNativePath): what a path is,
// folder chains, and whether a local copy still matches the server's.
#include <cstdint>
#include <string>
#include <string_view>

#include "client/core/files/file_path.h"
#include "platform/automation/types.h"

namespace NAuxiliary {

// Kinds of GetFileKind.
enum : int {
  kFileMissing = 0,
  kFileUnknown = 1,  // it could not be examined
  kFileNormal = 2,
  kFileFolder = 4,
  kFileReadOnly = 10,
};

// The base's text followed by the relative text, unless that is ".\".
std::u16string AppendToBase(const IAbsoluteFilePath& base, std::u16string_view relative);

// Links are not followed: a link is reported as a file of its own.
int GetFileKind(std::u16string_view path);
int GetFileKind(const IAbsoluteFilePath& base, std::u16string_view relative);

// Creates every missing folder of the path from `start` on; the folder
// ending just before `start` must exist. True when the path is a folder
// afterwards.
bool CreateFolderChain(std::u16string_view path, std::size_t start = 0);
bool CreateFolderChain(const IAbsoluteFilePath& path);

// The size and last-write time (seconds since 1970) of a local file;
// a failed lookup throws the system error number (a long).
struct LocalFileStamp {
  std::uint64_t size = 0;
  std::int64_t time = 0;
};
LocalFileStamp GetLocalFileStamp(std::u16string_view path);

// True for a missing file, else as IsLocalFileChanged without the size.
bool IsLocalFileOutdated(std::u16string_view path, std::int64_t serverTime);
// False for a missing file; true when the size differs (all 64 bits) or
// the time is 2 seconds or more away from the server's.
bool IsLocalFileChanged(std::u16string_view path, std::int64_t serverTime, std::uint64_t serverSize);

// 100-nanosecond intervals since 1601 to seconds since 1970.
std::uint64_t FileTimeToUnixTime(std::uint64_t fileTime);

// Seconds since 1970 to an OLE date in local time; raises E_INVALIDARG
// for a time the calendar cannot show.
DATE TimeString2DATE(std::int64_t seconds);

}  // namespace NAuxiliary
