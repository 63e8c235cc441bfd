/*
 * Checks the path and file helpers, mostly against real temporary folders, and the shared string
 * list under several threads. The path tests run tables of inputs through narrow strings, with a
 * few UTF-16 calls beside them. The file tests change modes and contents on disk and then ask the
 * helpers again, so the order of steps within a test matters. Folder locations are steered through
 * an environment variable that lasts for one test.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/system/environment.h"
#include "shared/files/file_methods.h"
#include "platform/text/utf.h"
#include "shared/files/thread_str_list.h"
#include "tests/shared/temp_folder.h"

namespace qv::shared {
namespace {

namespace fs = std::filesystem;

// Adding first trims trailing white space, so a blank path becomes empty and gets no separator;
// removing trims nothing. Paths starting with a slash get a slash, the others a backslash, even
// "relative", which has no separator to go by.
TEST(TrailingSeparator, AddedOnceInThePathsOwnForm) {
  struct Case {
    const char* path;
    const char* added;
    const char* removed;
  };
  const Case cases[] = {
      {"c:\\tmp  ", "c:\\tmp\\", "c:\\tmp  "},
      {"c:\\tmp\\", "c:\\tmp\\", "c:\\tmp"},
      {"", "", ""},
      {" \t", "", " \t"},
      {"/var/log", "/var/log/", "/var/log"},
      {"/var/log/", "/var/log/", "/var/log"},
      {"relative", "relative\\", "relative"},
      {"\xE8\xA1\xA8", "\xE8\xA1\xA8\\", "\xE8\xA1\xA8"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AddTrailingBackslash(c.path), c.added) << c.path;
    EXPECT_EQ(RemoveTrailingBackslash(c.path), c.removed) << c.path;
  }
  EXPECT_EQ(AddTrailingBackslash(u"c:\\x \r\n"), u"c:\\x\\");
  EXPECT_EQ(RemoveTrailingBackslash(u"c:\\x\\"), u"c:\\x");
}

TEST(DriveKind, ByPathForm) {
  struct Case {
    const char* path;
    int kind;
  };
  const Case cases[] = {{"", 4}, {"\\\\server\\share\\x", 0}, {"relative\\path", 5}, {"x", 5}, {"c:\\", 2},
                        {"c:\\no\\such\\folder\\below", 2}};
  for (const Case& c : cases) EXPECT_EQ(GetPathDriveKind(c.path), c.kind) << c.path;
  // Without a mapping to apply, both conversions hand the path back unchanged.
  EXPECT_EQ(MappedPathToUNC("x:\\a"), "x:\\a");
  EXPECT_EQ(UNCToMappedPath("\\\\s\\a"), "\\\\s\\a");
}

TEST(Folders, KnownFoldersEndWithASeparator) {
  qv::sys::ScopedEnv windows("QV_WINDOWS_DIR", "/tmp/qv-windows-folder");
  EXPECT_EQ(GetWindowsDir(), "/tmp/qv-windows-folder/");
  EXPECT_EQ(GetTempDir().back(), '/');
  const std::string module = GetModuleDir();
  ASSERT_FALSE(module.empty());
  EXPECT_EQ(module.back(), '/');
  EXPECT_TRUE(fs::is_directory(module));
}

TEST(Files, SizesAttributesAndSubFolders) {
  TempFolder dir;
  ASSERT_FALSE(dir.path().empty());
  std::ofstream(dir / "file.txt") << "12345";
  fs::create_directory(dir / "b_sub");
  fs::create_directory(dir / "a_sub");
  EXPECT_EQ(GetFileSizeByName(dir / "file.txt"), 5u);
  // A missing file and a folder both answer 0, so 0 does not prove that an empty file exists.
  EXPECT_EQ(GetFileSizeByName(dir / "missing"), 0u);
  EXPECT_EQ(GetFileSizeByName(dir.path()), 0u);
  EXPECT_FALSE(IsFileReadOnly(dir / "file.txt"));
  ::chmod((dir / "file.txt").c_str(), 0444);
  // Root may write to a 0444 file, yet the test expects true for any user.
  EXPECT_TRUE(IsFileReadOnly(dir / "file.txt"));
  EXPECT_FALSE(IsFileReadOnly(dir / "missing"));

  std::vector<std::string> list = {"kept"};
  ListSubDirectories(dir.path(), list);
  // Results are appended behind what the list held, in name order although b_sub was made first,
  // and file.txt is left out.
  EXPECT_EQ(list, (std::vector<std::string>{"kept", "a_sub", "b_sub"}));
  list.clear();
  ListSubDirectories("  ", list);
  ListSubDirectories(dir / "missing", list);
  EXPECT_TRUE(list.empty());
}

TEST(Files, WritableProbeLeavesNothingBehind) {
  TempFolder dir;
  EXPECT_FALSE(IsDirectoryNotWritable(dir.path()));
  EXPECT_FALSE(IsDirectoryNotWritable(dir.path() + "/"));
  EXPECT_TRUE(fs::is_empty(dir.path()));
  // A missing folder is probed by making it, with its missing parents.
  EXPECT_FALSE(IsDirectoryNotWritable(dir / "new/deeper/still"));
  EXPECT_TRUE(fs::is_empty(dir.path()));
  EXPECT_FALSE(IsDirectoryReadOnly(qv::text::Utf8ToUtf16(dir / "x")));
  // Root is not bound by mode bits and could write into the locked folder, so these checks would
  // fail there.
  if (::geteuid() != 0) {
    fs::create_directory(dir / "locked");
    ::chmod((dir / "locked").c_str(), 0555);
    EXPECT_TRUE(IsDirectoryNotWritable(dir / "locked"));
    EXPECT_TRUE(IsDirectoryNotWritable(dir / "locked/below"));
    EXPECT_TRUE(fs::is_empty(dir / "locked"));
  }
}

TEST(ThreadStrList, AddsFromManyThreads) {
  TThreadStrList list;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&list, t] {
      for (int i = 0; i < 250; ++i) list.Add(std::to_string(t));
    });
  for (auto& th : threads) th.join();
  // Four threads add 250 entries each, so a lost update would show as fewer than 1000. The list
  // stays locked until UnlockList, which is why each look at it is paired with one.
  EXPECT_EQ(list.LockList().size(), 1000u);
  list.UnlockList();
  list.Clear();
  EXPECT_TRUE(list.LockList().empty());
  list.UnlockList();
}

}  // namespace
}  // namespace qv::shared
