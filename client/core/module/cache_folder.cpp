/*
 * Chooses, remembers and marks the folder for cached files. The configured text is one
 * process-wide value behind a lock, kept unexpanded; environment references are resolved each time
 * GetCacheFolder hands it out. LoadCacheFolderSetting fills it from the ini object without
 * measuring space, and CheckCacheFolderAfterRegistration later clears it if its place is too
 * small. GetCacheFolder returns a configured folder without looking at the places, so the old text
 * must be cleared before a new choice can be made.
 */
#include "client/core/module/cache_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <system_error>

#include "client/core/module/disk_free_space.h"
#include "client/core/module/ini_file.h"
#include "client/core/module/module_settings.h"
#include "platform/system/environment.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"
#include "shared/log/private_files.h"
#include "platform/locks/ranked.h"

namespace qv::core {
namespace {

// Exclusive limit: a temporary folder of 69 characters may be used, one of 70 is passed over.
constexpr std::size_t kLongTempFolder = 70;
constexpr int kLongCacheFolder = 32;

qv::locks::Mutex& FolderLock() {
  static qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "cache folder"};
  return lock;
}

// The reference may be used only while FolderLock() is held. The object is never deleted, so it
// outlasts static destruction.
CBstr& Configured() {
  static CBstr* folder = new CBstr();
  return *folder;
}

bool Qualifies(const CacheFolderPlaces& places, std::u16string_view folder) {
  if (folder.empty() || !places.freeSpace) return false;
  const std::optional<ULONGLONG> free = places.freeSpace(folder);
  // The minimum itself, 0x1400000 or 20,971,520 bytes, is not enough here. A query that gives no
  // answer also rules the place out.
  return free && *free > kCacheFolderMinimumFree;
}

CBstr Expanded(const CBstr& folder) { return CBstr(qv::sys::ExpandEnvironment(folder.View())); }

// The file system of a folder that does not exist yet is that of its
// nearest existing parent.
std::u16string ExistingAncestor(std::u16string_view folder) {
  std::filesystem::path path(qv::text::Utf16ToUtf8(qv::sys::ToNativePath(folder)));
  std::error_code error;
  while (!path.empty() && !std::filesystem::exists(path, error)) {
    const std::filesystem::path parent = path.parent_path();
    // The root is its own parent; without this test a root reported as missing would loop forever.
    if (parent == path) break;
    path = parent;
  }
  // A relative path with no existing part, such as "a/b", shrinks to "a" and then to nothing,
  // which means the working directory.
  return qv::text::Utf8ToUtf16(path.empty() ? std::string(".") : path.string());
}

}  // namespace

CacheFolderPlaces SystemCacheFolderPlaces() {
  CacheFolderPlaces places;
  places.freeSpace = [](std::u16string_view folder) -> std::optional<ULONGLONG> {
    // The user's cache folder is made only when something is cached: until
    // then its file system is that of the nearest folder above it.
    const std::u16string text = ExistingAncestor(folder);
    ULONGLONG available = 0;
    // Not used, but Qv_GetDiskFreeSpace returns false without it.
    ULONGLONG total = 0;
    if (!Global::Qv_GetDiskFreeSpace(text.c_str(), &available, &total)) return std::nullopt;
    return available;
  };
  // Cached server files are this user's: their default place is the
  // user's own cache folder, never a name every user shares. It is made
  // (0700, CreateDirectoryPath) when something is cached; one that exists
  // must be private to the user.
  const std::string userFolder = qv::shared::UserCacheFolder("");
  if (qv::shared::PrivateFolderOrMissing(userFolder)) places.tempFolder = qv::text::Utf8ToUtf16(userFolder + "/");
  places.moduleFolder = Settings().moduleFolder;
  return places;
}

CBstr ConfiguredCacheFolder() {
  std::lock_guard<qv::locks::Mutex> hold(FolderLock());
  return Configured();
}

void SetConfiguredCacheFolder(WideArg folder) {
  std::lock_guard<qv::locks::Mutex> hold(FolderLock());
  Configured() = CBstr(folder.View());
}

CBstr GetCacheFolder(bool writeBack) { return GetCacheFolder(writeBack, SystemCacheFolderPlaces(), ClientIni()); }

CBstr GetCacheFolder(bool writeBack, const CacheFolderPlaces& places, CIniFile& ini) {
  const CBstr configured = ConfiguredCacheFolder();
  if (!configured.IsEmpty()) return Expanded(configured);

  std::u16string base;
  if (places.tempFolder.size() < kLongTempFolder && Qualifies(places, places.tempFolder)) {
    base = qv::sys::ToServerPath(places.tempFolder);
  } else {
    for (const std::u16string& root : places.fixedDriveRoots) {
      if (Qualifies(places, root)) {
        base = root;
        break;
      }
    }
    if (base.empty() && Qualifies(places, places.moduleFolder)) base = qv::sys::ToServerPath(places.moduleFolder);
  }
  // An empty base has no last character to read and gets no separator, so the result is plain
  // "Qv_80". A root of "D:\" gives "D:\Qv_80".
  if (!base.empty() && base.back() != u'\\') base += u'\\';
  base += kCacheFolderName;

  CBstr folder(std::move(base));
  // Without writeBack nothing is remembered, and the next call measures the places again.
  if (writeBack) {
    ini.SetValue(kConfigurationSection, u"CacheFolder", folder);
    SetConfiguredCacheFolder(folder);
  }
  return Expanded(folder);
}

bool MarkCacheFolder(std::u16string_view folder) {
  std::string native = qv::text::Utf16ToUtf8(qv::sys::ToNativePath(folder));
  while (native.size() > 1 && native.back() == '/') native.pop_back();
  if (native.empty()) return false;
  struct stat existing {};
  // Must come before EnsurePrivateFolder, after which a new folder could not be told from an old
  // one. lstat does not follow links, so a link counts as existing.
  const bool made = ::lstat(native.c_str(), &existing) != 0;
  if (!qv::shared::EnsurePrivateFolder(native)) return false;
  const std::string marker = native + "/" + std::string(kCacheFolderMarkerName);
  // Only a folder that was missing gets O_CREAT; in an older one the open fails unless the marker
  // is already there. O_NOFOLLOW refuses a marker that is a link.
  const int fd = ::open(marker.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (made ? O_CREAT : 0), 0600);
  if (fd < 0) return false;
  struct stat st {};
  // Checks the opened file rather than its name, which could meanwhile point elsewhere.
  const bool ours = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
  ::close(fd);
  return ours;
}

void LoadCacheFolderSetting(CIniFile& ini, const CacheFolderPlaces& places) {
  CBstr folder = ini.GetValue(kConfigurationSection, u"CacheFolder");
  if (folder.IsEmpty() && !places.tempFolder.empty()) {
    std::u16string text = qv::sys::ToServerPath(places.tempFolder);
    if (text.back() != u'\\') text += u'\\';
    text += kCacheFolderName;
    const std::u16string module = qv::sys::ToServerPath(places.moduleFolder);
    const std::size_t last = module.rfind(u'\\');
    // A module folder without any backslash adds no last component.
    if (last != std::u16string::npos) {
      text += u'\\';
      text += module.substr(last + 1);
    }
    folder = CBstr(std::move(text));
    ini.SetValue(kConfigurationSection, u"CacheFolder", folder);
  }
  SetConfiguredCacheFolder(folder);
}

void CheckCacheFolderAfterRegistration(const CacheFolderPlaces& places, CIniFile& ini) {
  const CBstr configured = ConfiguredCacheFolder();
  bool blank = configured.IsBlank();
  if (!blank && places.freeSpace) {
    // The folder may not have been made yet, so its nearest existing ancestor is measured.
    const std::optional<ULONGLONG> free = places.freeSpace(ExistingAncestor(Expanded(configured).View()));
    // Exactly the minimum is still enough for a configured folder, unlike in Qualifies, and
    // without an answer to the query the folder stays.
    if (free && (*free < kCacheFolderMinimumFree || configured.GetLength() >= kLongCacheFolder)) {
      SetConfiguredCacheFolder(u"");
      blank = true;
    }
  }
  if (blank) {
    // GetCacheFolder tests for empty, not blank: a text of spaces left here would be returned as
    // the folder instead of a new choice.
    SetConfiguredCacheFolder(u"");
    GetCacheFolder(true, places, ini);
  }
}

}  // namespace qv::core
