/*
 * Checks the helpers for local files against a real file system: path kinds, folder chains, the
 * comparison of a local file with a server's size and time, and time conversions. The file tests
 * build what they need in a scratch folder, turn its native paths into library text with Lib, and
 * compare the answers with a table row or with what stat finds. The conversion test needs no files
 * but switches the process to UTC, so it has to put the time zone back at its end.
 */
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>

#include <gtest/gtest.h>

#include "client/core/files/exception.h"
#include "client/core/files/local_files.h"
#include "platform/files/path_conversion.h"
#include "platform/text/utf.h"
#include "tests/client/files/files_test_support.h"
#include "tests/platform/system/scratch_folder.h"

namespace {

using namespace NAuxiliary;
using namespace files_test;
using qv::sys::testing::ScratchFolder;

// Sets access and modification time alike, with no microseconds, so that differences come out in
// whole seconds. A failed assertion here leaves only this function; the calling test goes on.
void SetTime(const std::string& path, std::time_t seconds) {
  const struct timeval times[2] = {{seconds, 0}, {seconds, 0}};
  ASSERT_EQ(::utimes(path.c_str(), times), 0);
}

TEST(LocalFiles, KindsOfPaths) {
  ScratchFolder folder;
  std::ofstream(folder / "f.txt") << "x";
  std::ofstream(folder / "ro.txt") << "x";
  ::chmod((folder / "ro.txt").c_str(), 0444);
  ::mkdir((folder / "sub").c_str(), 0700);
  // A file used as a folder: a lookup below it fails as "not a directory" instead of "not found",
  // and still has to count as missing.
  std::ofstream(folder / "plain") << "x";
  const struct {
    std::string path;
    int kind;
  } cases[] = {
      {folder / "f.txt", kFileNormal},   {folder / "ro.txt", kFileReadOnly},  {folder / "sub", kFileFolder},
      {folder / "sub/", kFileFolder},    {folder / "missing", kFileMissing},  {folder / "missing/x", kFileMissing},
      {folder / "plain/x", kFileMissing},
  };
  for (const auto& c : cases) EXPECT_EQ(GetFileKind(Lib(c.path)), c.kind) << c.path;
  const CAbsoluteFilePath base(u"C:" + Lib(folder.path()));
  EXPECT_EQ(GetFileKind(base, u".\\"), kFileFolder);
  EXPECT_EQ(GetFileKind(base, u"sub\\"), kFileFolder);
}

TEST(LocalFiles, FolderChains) {
  ScratchFolder folder;
  const std::u16string root = Lib(folder.path());
  EXPECT_TRUE(CreateFolderChain(root + u"\\a\\b\\c"));
  struct stat info {};
  EXPECT_EQ(::stat((folder / "a/b/c").c_str(), &info), 0);
  EXPECT_TRUE(CreateFolderChain(root + u"\\a\\b\\c"));  // already there
  std::ofstream(folder / "file") << "x";
  EXPECT_FALSE(CreateFolderChain(root + u"\\file"));
  EXPECT_FALSE(CreateFolderChain(root + u"\\file\\below"));
  // From a start whose folder is missing nothing is made.
  const std::u16string missing = root + u"\\none\\";
  // The second argument is the length of the part taken as present, so only x and y are up for
  // making, not the folder none.
  EXPECT_FALSE(CreateFolderChain(missing + u"x\\y", missing.size()));
  EXPECT_NE(::stat((folder / "none").c_str(), &info), 0);
  // An absolute path starts after its root.
  EXPECT_TRUE(CreateFolderChain(CAbsoluteFilePath(u"C:" + root + u"\\p\\q")));
  EXPECT_EQ(::stat((folder / "p/q").c_str(), &info), 0);
}

TEST(LocalFiles, ChangedAndOutdatedCompareSizeAndTimeWithTwoSecondsOfSlack) {
  ScratchFolder folder;
  const std::string file = folder / "f.txt";
  std::ofstream(file) << "12345";
  const std::time_t server = 1700000000;
  SetTime(file, server);
  const struct {
    std::time_t local;
    std::uint64_t size;
    bool changed;
  } cases[] = {
      {server, 5, false},     {server + 1, 5, false}, {server - 1, 5, false}, {server + 2, 5, true},
      {server - 2, 5, true},  {server, 6, true},
      // Equal in the low 32 bits of the size is still another size.
      {server, 5 + (std::uint64_t{1} << 32), true},
  };
  for (const auto& c : cases) {
    SetTime(file, c.local);
    EXPECT_EQ(IsLocalFileChanged(Lib(file), server, c.size), c.changed) << c.local - server << " " << c.size;
    // Outdated looks at the time alone: the rows with another size and an equal time are changed
    // but not outdated.
    EXPECT_EQ(IsLocalFileOutdated(Lib(file), server), c.local - server >= 2 || server - c.local >= 2);
  }
  EXPECT_FALSE(IsLocalFileChanged(Lib(folder / "missing"), server, 5));
  EXPECT_TRUE(IsLocalFileOutdated(Lib(folder / "missing"), server));
  // A lookup that fails for another reason throws the system error number.
  std::ofstream(folder / "plain") << "x";
  try {
    GetLocalFileStamp(Lib(folder / "plain/x"));
    ADD_FAILURE();
  } catch (long error) {
    EXPECT_EQ(error, 3);  // path not found
  }
}

TEST(LocalFiles, TimesAndDates) {
  EXPECT_EQ(FileTimeToUnixTime(116444736000000000ULL), 0u);
  EXPECT_EQ(FileTimeToUnixTime(116444736000000000ULL + 17000000000000000ULL), 1700000000u);

  // setenv may invalidate the pointer from getenv, so the value is copied first; afterwards the
  // pointer is only tested for null.
  const char* earlier = std::getenv("TZ");
  const std::string kept = earlier ? earlier : "";
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  EXPECT_DOUBLE_EQ(TimeString2DATE(0), 25569.0);
  EXPECT_DOUBLE_EQ(TimeString2DATE(86400 + 43200), 25570.5);
  EXPECT_DOUBLE_EQ(TimeString2DATE(951782400), 36585.0);  // 29 February 2000
  // -2209161600 seconds is day 0, 30 December 1899, and 21600 more is six hours earlier. A DATE
  // before day 0 counts its day negatively but its time of day forwards: day -1 and 0.75 give
  // -1.75, not -0.25.
  EXPECT_DOUBLE_EQ(TimeString2DATE(-2209161600LL - 21600), -1.75);  // 29 December 1899 18:00
  try {
    TimeString2DATE(253402300800LL);  // the year 10000
    ADD_FAILURE();
  } catch (const CServerException& error) {
    EXPECT_EQ(error.Source(), "NAuxiliary::TimeString2DATE");
    EXPECT_EQ(error.GetText(), u"'(10000/1/1  0:0:0)'");
    EXPECT_EQ(error.Code(), E_INVALIDARG);
  }
  if (earlier) {
    ::setenv("TZ", kept.c_str(), 1);
  } else {
    ::unsetenv("TZ");
  }
  ::tzset();
}

}  // namespace
