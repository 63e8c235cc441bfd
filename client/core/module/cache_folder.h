#pragma once
// The local cache folder: where files fetched from the server are kept.
// Folder texts are in the stored form (backslashes, as in the ini file);
// callers make them native before they touch the file system.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "client/core/text/cbstr.h"
#include "platform/automation/types.h"

class CIniFile;

namespace qv::core {

inline constexpr std::u16string_view kCacheFolderName = u"Qv_80";
// A place qualifies for the cache when more than this is free.
inline constexpr ULONGLONG kCacheFolderMinimumFree = 0x1400000;

// The file the client leaves in the cache folder it uses. The cache
// manager removes files only inside a folder that carries it, so a
// configured folder that was never the client's (a home folder, a shared
// drive) is never swept.
inline constexpr std::string_view kCacheFolderMarkerName = ".quorvane-cache";

// What choosing a cache folder looks at.
struct CacheFolderPlaces {
  // Bytes available to the caller on the file system of a folder; nothing
  // when it cannot be queried.
  std::function<std::optional<ULONGLONG>(std::u16string_view folder)> freeSpace;
  // This user's private folder for temporary and cached files (native,
  // ending with a separator); empty when unknown or when it is not private
  // to the user. The system's is "quorvane" below $XDG_CACHE_HOME or
  // ~/.cache.
  std::u16string tempFolder;
  // Roots of fixed drives ("D:\"), in letter order. This platform has no
  // drive letters and its file-system root is no place a user may write,
  // so the system's list is empty.
  std::vector<std::u16string> fixedDriveRoots;
  // The module's folder (native).
  std::u16string moduleFolder;
};

// The places of this system, with the traced free-space query.
CacheFolderPlaces SystemCacheFolderPlaces();

// The configured folder of the process (unexpanded); process-wide.
CBstr ConfiguredCacheFolder();
void SetConfiguredCacheFolder(WideArg folder);

// The configured folder with environment references expanded; when none is
// configured, "Qv_80" under the first place with enough free space: the
// temporary folder (when its path is shorter than 70 characters), a fixed
// drive, the module's folder; "Qv_80" alone when none qualifies. With
// writeBack a chosen folder becomes the configured one and the CacheFolder
// key of the client ini object (in memory).
CBstr GetCacheFolder(bool writeBack);
CBstr GetCacheFolder(bool writeBack, const CacheFolderPlaces& places, CIniFile& ini);

// Makes the folder (stored or native form, environment references already
// expanded) as a private folder of this user when it is missing, and leaves
// the marker in it. A folder that exists already is marked only if it
// carries the marker: one the client did not make (a home folder named as
// the cache) is never marked. True when the folder carries the marker.
bool MarkCacheFolder(std::u16string_view folder);

// Start-up: the CacheFolder key of the ini object, or, when it is empty and
// the temporary folder is known, "<temp>Qv_80\<last component of the module
// folder>" (stored in the ini object). Becomes the configured folder.
void LoadCacheFolderSetting(CIniFile& ini, const CacheFolderPlaces& places);

// After registration: a configured folder whose file system has less than
// the minimum free, or whose text has 32 characters or more, is dropped;
// without a configured folder one is chosen and written back.
void CheckCacheFolderAfterRegistration(const CacheFolderPlaces& places, CIniFile& ini);

}  // namespace qv::core
