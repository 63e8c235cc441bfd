/*
 * These tests cover how the client picks, stores and marks its cache folder. GetCacheFolder
 * returns the configured folder or picks the first place with enough room, LoadCacheFolderSetting
 * sets the startup default, and CheckCacheFolderAfterRegistration replaces an unsuitable setting.
 * The choice depends on a CacheFolderPlaces value, so most tests supply invented folders and free
 * space; the last two use real folders on disk. The configured folder is process-wide state, which
 * the fixture clears around each test.
 */
#include "client/core/module/cache_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <map>
#include <string>

#include "client/core/module/ini_file.h"
#include "client/core/module/module_settings.h"
#include "platform/system/environment.h"
#include "platform/text/utf.h"
#include "tests/shared/foreign_owner.h"
#include "tests/shared/temp_folder.h"

namespace {

using qv::core::CacheFolderPlaces;
using qv::core::kConfigurationSection;

constexpr ULONGLONG kMB = 1024 * 1024;

class CacheFolder : public ::testing::Test {
 protected:
  // Cleared on both sides, so a setting left by other code cannot enter and one made here cannot
  // leak out.
  void SetUp() override { qv::core::SetConfiguredCacheFolder(u""); }
  void TearDown() override { qv::core::SetConfiguredCacheFolder(u""); }

  // Places whose free space the test sets; a folder not listed cannot be
  // queried. Every query is recorded.
  CacheFolderPlaces Places() {
    CacheFolderPlaces places;
    // The lambda reads free_ when it is called, so a test can change the map after Places() has
    // returned. It captures the fixture and must not outlive it.
    places.freeSpace = [this](std::u16string_view folder) -> std::optional<ULONGLONG> {
      queried_.push_back(std::u16string(folder));
      const auto found = free_.find(std::u16string(folder));
      // No value means the query failed, which is not the same as zero bytes free.
      if (found == free_.end()) return std::nullopt;
      return found->second;
    };
    places.tempFolder = u"/tmp/";
    places.moduleFolder = u"/opt/qv/lib";
    return places;
  }

  std::map<std::u16string, ULONGLONG> free_;
  // Lets a test prove that no place was queried at all.
  std::vector<std::u16string> queried_;
  CIniFile ini_;
};

// Places are tried in order: the temporary folder, the fixed drives, then the module folder. 20 MB
// is too little and 21 MB is enough. The long temporary folder has 71 characters and is passed
// over despite its 100 MB. When no place qualifies, the bare name "Qv_80" is returned. Slashes in
// the chosen path come out as backslashes.
TEST_F(CacheFolder, FirstPlaceWithEnoughFreeSpace) {
  struct Case {
    const char* name;
    std::map<std::u16string, ULONGLONG> free;
    std::u16string tempFolder;
    std::vector<std::u16string> drives;
    std::u16string expected;
  } cases[] = {
      {"temporary folder", {{u"/tmp/", 100 * kMB}}, u"/tmp/", {}, u"\\tmp\\Qv_80"},
      {"temporary folder full", {{u"/tmp/", 20 * kMB}, {u"D:\\", 30 * kMB}}, u"/tmp/", {u"C:\\", u"D:\\"},
       u"D:\\Qv_80"},
      {"long temporary folder", {{u"/" + std::u16string(69, u't') + u"/", 100 * kMB}, {u"/opt/qv/lib", 100 * kMB}},
       u"/" + std::u16string(69, u't') + u"/", {}, u"\\opt\\qv\\lib\\Qv_80"},
      {"module folder", {{u"/opt/qv/lib", 21 * kMB}}, u"/tmp/", {u"C:\\"}, u"\\opt\\qv\\lib\\Qv_80"},
      {"nowhere", {}, u"/tmp/", {u"C:\\"}, u"Qv_80"},
  };
  for (const Case& c : cases) {
    free_ = c.free;
    CacheFolderPlaces places = Places();
    places.tempFolder = c.tempFolder;
    places.fixedDriveRoots = c.drives;
    // With false the choice is only returned; neither the setting nor the ini file is to be
    // changed.
    EXPECT_EQ(qv::core::GetCacheFolder(false, places, ini_).Str(), c.expected) << c.name;
    EXPECT_EQ(qv::core::ConfiguredCacheFolder().Str(), u"") << c.name << ": nothing written back";
  }
}

// With true the chosen folder goes into both the process-wide setting and the ini file.
TEST_F(CacheFolder, WriteBackMakesTheChoiceTheConfiguredFolder) {
  free_ = {{u"/tmp/", 100 * kMB}};
  EXPECT_EQ(qv::core::GetCacheFolder(true, Places(), ini_).Str(), u"\\tmp\\Qv_80");
  EXPECT_EQ(qv::core::ConfiguredCacheFolder().Str(), u"\\tmp\\Qv_80");
  EXPECT_EQ(ini_.GetValue(kConfigurationSection, u"CacheFolder").Str(), u"\\tmp\\Qv_80");
  // Forgets the queries of the first call, so that the check below sees only those of the second.
  queried_.clear();
  EXPECT_EQ(qv::core::GetCacheFolder(true, Places(), ini_).Str(), u"\\tmp\\Qv_80");
  EXPECT_TRUE(queried_.empty()) << "a configured folder is not chosen again";
}

// Variables are expanded in the returned path only. The setting keeps "%TEMP%", so it follows a
// later change of the variable, and the ini file stays untouched even though write-back is on.
TEST_F(CacheFolder, ConfiguredFolderIsExpandedAndNotWrittenAgain) {
  qv::sys::ScopedEnv temp("TEMP", "/var/tmp/user");
  qv::core::SetConfiguredCacheFolder(u"%TEMP%\\Qv_80");
  EXPECT_EQ(qv::core::GetCacheFolder(true, Places(), ini_).Str(), u"/var/tmp/user\\Qv_80");
  EXPECT_EQ(qv::core::ConfiguredCacheFolder().Str(), u"%TEMP%\\Qv_80");
  EXPECT_EQ(ini_.GetValue(kConfigurationSection, u"CacheFolder").Str(), u"");
}

// The default is the temporary folder, "Qv_80" and the last component of the module folder, so
// "/opt/qv/lib" adds "\lib". A value in the ini file wins over it.
TEST_F(CacheFolder, StartupDefault) {
  struct Case {
    std::u16string configured;
    std::u16string tempFolder;
    std::u16string moduleFolder;
    std::u16string expected;
  } cases[] = {
      {u"", u"/tmp/", u"/opt/qv/lib", u"\\tmp\\Qv_80\\lib"},
      {u"", u"/tmp/", u"lib", u"\\tmp\\Qv_80"},  // no separator: no component
      {u"E:\\mine", u"/tmp/", u"/opt/qv/lib", u"E:\\mine"},
      {u"", u"", u"/opt/qv/lib", u""},  // no temporary folder: nothing
  };
  for (const Case& c : cases) {
    CIniFile ini;
    // Set only when the row has a value, so the other rows run with the key absent rather than
    // empty.
    if (!c.configured.empty()) ini.SetValue(kConfigurationSection, u"CacheFolder", c.configured);
    CacheFolderPlaces places = Places();
    places.tempFolder = c.tempFolder;
    places.moduleFolder = c.moduleFolder;
    qv::core::LoadCacheFolderSetting(ini, places);
    EXPECT_EQ(qv::core::ConfiguredCacheFolder().Str(), c.expected);
    // The default is written to the ini file too, so the next start finds it as a configured
    // value.
    EXPECT_EQ(ini.GetValue(kConfigurationSection, u"CacheFolder").Str(), c.expected);
  }
}

// After registration a configured folder is replaced by a fresh choice if it is too long, blank or
// short of space. "/data/" has 6 characters, so 26 more make 32 and fail, while 25 make 31 and
// pass. Here 19 MB is too little.
TEST_F(CacheFolder, RegistrationCheck) {
  struct Case {
    const char* name;
    std::u16string configured;
    ULONGLONG free;
    std::u16string expected;
  } cases[] = {
      {"short folder with space stays", u"/data/cache", 100 * kMB, u"/data/cache"},
      {"32 characters are too many", u"/data/" + std::u16string(26, u'c'), 100 * kMB, u"\\tmp\\Qv_80"},
      {"31 characters are fine", u"/data/" + std::u16string(25, u'c'), 100 * kMB, u"/data/" + std::u16string(25, u'c')},
      {"too little space", u"/data/cache", 19 * kMB, u"\\tmp\\Qv_80"},
      {"blank", u"   ", 100 * kMB, u"\\tmp\\Qv_80"},
  };
  for (const Case& c : cases) {
    free_ = {{u"/tmp/", 100 * kMB}};
    CacheFolderPlaces places = Places();
    // The folder does not exist: its file system is that of the nearest
    // existing parent, the root here.
    places.freeSpace = [&](std::u16string_view folder) -> std::optional<ULONGLONG> {
      // The temporary folder has room in every row, so it is the replacement whenever the
      // configured folder is rejected.
      if (folder == u"/tmp/") return 100 * kMB;
      if (folder == u"/") return c.free;
      // "/data" and the cache folder itself cannot be queried, which forces the walk up to the
      // root.
      return std::nullopt;
    };
    qv::core::SetConfiguredCacheFolder(c.configured);
    CIniFile ini;
    qv::core::CheckCacheFolderAfterRegistration(places, ini);
    EXPECT_EQ(qv::core::ConfiguredCacheFolder().Str(), c.expected) << c.name;
  }
}

// The path has 46 characters, over the limit of the test above, yet it stays. free_ is empty, so
// every query fails, and an unknown amount of space is no ground for replacing the folder.
TEST_F(CacheFolder, RegistrationCheckKeepsAFolderWhoseSpaceCannotBeQueried) {
  CacheFolderPlaces places = Places();
  qv::core::SetConfiguredCacheFolder(u"/data/" + std::u16string(40, u'c'));
  qv::core::CheckCacheFolderAfterRegistration(places, ini_);
  EXPECT_EQ(qv::core::ConfiguredCacheFolder().Str(), u"/data/" + std::u16string(40, u'c'));
}

// The default cache lies in this user's own cache folder (made when
// something is cached); a folder there that others may write to, or that
// is not the user's, is no place for it.
TEST_F(CacheFolder, TheSystemsPlaceIsTheUsersPrivateCacheFolder) {
  // A real folder stands in for the user's cache home, since owner and mode are read from the file
  // system.
  TempFolder home;
  {
    qv::sys::ScopedEnv xdg("XDG_CACHE_HOME", home.path());
    EXPECT_EQ(qv::core::SystemCacheFolderPlaces().tempFolder, qv::text::Utf8ToUtf16(home.path() + "/quorvane/"));
    EXPECT_FALSE(std::filesystem::exists(home / "quorvane")) << "nothing is made before something is cached";
    // Not made yet, it still qualifies by the file system it will be on.
    EXPECT_TRUE(qv::core::SystemCacheFolderPlaces().freeSpace(qv::text::Utf8ToUtf16(home.path() + "/quorvane/")));
    // An existing folder qualifies when it belongs to this user and only this user has access.
    ASSERT_EQ(::mkdir((home / "quorvane").c_str(), 0700), 0);
    EXPECT_EQ(qv::core::SystemCacheFolderPlaces().tempFolder, qv::text::Utf8ToUtf16(home.path() + "/quorvane/"));
    // chmod is used because the mode given to mkdir is reduced by the umask, which could leave the
    // folder closed to others.
    ASSERT_EQ(::chmod((home / "quorvane").c_str(), 0777), 0);
    // An unfit folder gives an empty path, which leaves no temporary place to choose.
    EXPECT_EQ(qv::core::SystemCacheFolderPlaces().tempFolder, u"");
  }
  // Only root can give a folder away.
  if (::geteuid() != 0) GTEST_SKIP() << "a folder of another user needs root to make";
  TempFolder other;
  ASSERT_EQ(::mkdir((other / "quorvane").c_str(), 0700), 0);
  // The mode stays 0700, so the owner is the only thing that can disqualify this folder.
  ASSERT_EQ(::chown((other / "quorvane").c_str(), kOtherUser, kOtherUser), 0);
  qv::sys::ScopedEnv xdg("XDG_CACHE_HOME", other.path());
  EXPECT_EQ(qv::core::SystemCacheFolderPlaces().tempFolder, u"");
}

// The marker the cache manager looks for is left only in a folder the
// client makes (private to this user); a folder that carries it stays
// marked.
TEST_F(CacheFolder, TheMarkerIsLeftOnlyInARealFolderOfThisUser) {
  TempFolder scratch;
  const std::string made = scratch / "deep/Qv_80";
  // Neither "deep" nor "Qv_80" exists yet; marking creates the missing parent as well.
  ASSERT_TRUE(qv::core::MarkCacheFolder(qv::text::Utf8ToUtf16(made)));
  struct stat folder {};
  // lstat does not follow links, so a symbolic link in this place would be seen as a link and not
  // as its target. The same goes for the marker below.
  ASSERT_EQ(::lstat(made.c_str(), &folder), 0);
  EXPECT_EQ(folder.st_mode & 0777, 0700u);
  const std::string marker = made + "/" + std::string(qv::core::kCacheFolderMarkerName);
  struct stat file {};
  ASSERT_EQ(::lstat(marker.c_str(), &file), 0);
  EXPECT_TRUE(S_ISREG(file.st_mode));
  EXPECT_EQ(file.st_mode & 0777, 0600u);
  // The folder now exists, but its marker shows that the client made it, so a second call
  // succeeds.
  EXPECT_TRUE(qv::core::MarkCacheFolder(qv::text::Utf8ToUtf16(made))) << "marking again";

  // The link leads to a folder that is already marked, so a refusal can only be due to the link
  // itself.
  const std::string link = scratch / "link";
  std::filesystem::create_symlink(made, link);
  const std::string foreign = ForeignFolder(scratch.path());
  // An empty path would be refused for another reason and prove nothing about ownership.
  ASSERT_FALSE(foreign.empty());
  // A folder that was there before: nothing says it is the client's.
  const std::string plain = scratch / "plain";
  std::filesystem::create_directory(plain);
  // Owner and mode are as good as those of a folder the client makes; only the marker is missing.
  std::filesystem::permissions(plain, std::filesystem::perms::owner_all);
  const std::string markerLinkFolder = scratch / "markerlink";
  std::filesystem::create_directory(markerLinkFolder);
  std::filesystem::permissions(markerLinkFolder, std::filesystem::perms::owner_all);
  // The target does not exist. Opening the marker through the link for writing would create it,
  // which the last check would notice.
  std::filesystem::create_symlink(scratch / "elsewhere",
                                  markerLinkFolder + "/" + std::string(qv::core::kCacheFolderMarkerName));
  for (const std::string& refused : {link, foreign, plain, markerLinkFolder}) {
    EXPECT_FALSE(qv::core::MarkCacheFolder(qv::text::Utf8ToUtf16(refused))) << refused;
  }
  // A refusal must leave nothing behind: a marker written here would make the next call accept the
  // folder.
  EXPECT_FALSE(std::filesystem::exists(plain + "/" + std::string(qv::core::kCacheFolderMarkerName)));
  EXPECT_FALSE(std::filesystem::exists(scratch / "elsewhere")) << "the marker link was not followed";
}

}  // namespace
