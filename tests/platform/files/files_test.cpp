/*
 * Tests the Windows-style file calls on POSIX files: attributes, delete, create, copy, move and
 * free space, together with the qv::sys helpers for existence and nested folders. The calls return
 * FALSE on failure and leave the reason in the thread's last error, so the tests read GetLastError
 * right after a failed call. Each test gets a fresh scratch folder with two files and a subfolder.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/files/disk_space.h"
#include "platform/files/files.h"
#include "tests/platform/system/scratch_folder.h"

namespace {

using qv::sys::testing::ScratchFolder;

void Write(const std::string& path, const std::string& content) { std::ofstream(path, std::ios::binary) << content; }

std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// folder_ must stay ahead of the paths: they are built from it, and members are initialised in the
// order of their declaration.
class Files : public ::testing::Test {
 protected:
  ScratchFolder folder_;
  std::string a_ = folder_ / "a.txt";
  std::string b_ = folder_ / "b.txt";
  std::string dir_ = folder_ / "dir";
  void SetUp() override {
    Write(a_, "alpha");
    Write(b_, "beta");
    ASSERT_EQ(::mkdir(dir_.c_str(), 0755), 0);
  }
};

TEST_F(Files, Attributes) {
  struct Case {
    std::string path;
    DWORD expected;
  };
  ASSERT_TRUE(SetFileAttributesA(b_.c_str(), FILE_ATTRIBUTE_READONLY));
  const Case cases[] = {
      {a_, FILE_ATTRIBUTE_NORMAL},
      {b_, FILE_ATTRIBUTE_READONLY},
      {dir_, FILE_ATTRIBUTE_DIRECTORY},
      {folder_ / "missing", INVALID_FILE_ATTRIBUTES},
  };
  for (const Case& c : cases) EXPECT_EQ(GetFileAttributesA(c.path.c_str()), c.expected) << c.path;
  // With the read-only mark gone no attribute is left, and that is reported as
  // FILE_ATTRIBUTE_NORMAL rather than 0.
  ASSERT_TRUE(SetFileAttributesA(b_.c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_EQ(GetFileAttributesA(b_.c_str()), FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(qv::sys::FileExists(a_));
  EXPECT_FALSE(qv::sys::FileExists(dir_));
  EXPECT_TRUE(qv::sys::DirectoryExists(dir_));
}

TEST_F(Files, FailuresReportTheirReason) {
  // The first path lacks only its last component and gives ERROR_FILE_NOT_FOUND; deep lacks its
  // parents as well, so creating it gives ERROR_PATH_NOT_FOUND.
  const std::string missing = folder_ / "missing";
  const std::string deep = folder_ / "no/such/parent";
  struct Case {
    const char* name;
    // Kept as a function so that the call runs inside the loop, after the last error was reset.
    std::function<BOOL()> call;
    LONG error;
  };
  const Case cases[] = {
      {"delete a folder", [&] { return DeleteFileA(dir_.c_str()); }, ERROR_ACCESS_DENIED},
      {"delete a missing file", [&] { return DeleteFileA(missing.c_str()); }, ERROR_FILE_NOT_FOUND},
      {"create an existing folder", [&] { return CreateDirectoryA(dir_.c_str(), nullptr); }, ERROR_ALREADY_EXISTS},
      {"create without parent", [&] { return CreateDirectoryA(deep.c_str(), nullptr); }, ERROR_PATH_NOT_FOUND},
      {"remove a missing folder", [&] { return RemoveDirectoryA(missing.c_str()); }, ERROR_FILE_NOT_FOUND},
      {"copy a missing file", [&] { return CopyFileA(missing.c_str(), b_.c_str(), FALSE); }, ERROR_FILE_NOT_FOUND},
      {"copy onto an existing file when told not to", [&] { return CopyFileA(a_.c_str(), b_.c_str(), TRUE); },
       ERROR_FILE_EXISTS},
      {"move onto an existing file", [&] { return MoveFileExA(a_.c_str(), b_.c_str(), 0); }, ERROR_ALREADY_EXISTS},
  };
  for (const Case& c : cases) {
    // Clears the code of the case before, so that a call failing without setting its own reason is
    // caught.
    SetLastError(0);
    EXPECT_FALSE(c.call()) << c.name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error)) << c.name;
  }
  // Nothing was changed by the refused calls.
  EXPECT_EQ(Read(a_), "alpha");
  EXPECT_EQ(Read(b_), "beta");
}

TEST_F(Files, CopyKeepsContentModeAndLastWriteTime) {
  ASSERT_EQ(::chmod(a_.c_str(), 0640), 0);
  // The first entry is the access time, the second the last write time; its 500 nanoseconds show
  // that the copy keeps more than whole seconds.
  const struct timespec times[2] = {{1000000000, 0}, {1000000000, 500}};
  ASSERT_EQ(::utimensat(AT_FDCWD, a_.c_str(), times, 0), 0);
  ASSERT_TRUE(CopyFileA(a_.c_str(), b_.c_str(), FALSE));
  EXPECT_EQ(Read(b_), "alpha");
  struct stat st {};
  ASSERT_EQ(::stat(b_.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(st.st_mtim.tv_nsec, 500);
  // No temporary copy is left beside the target.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}), 3);
}

TEST_F(Files, CopyRefusesAReadOnlyTarget) {
  ASSERT_TRUE(SetFileAttributesA(b_.c_str(), FILE_ATTRIBUTE_READONLY));
  // FALSE allows overwriting, yet the read-only mark still protects the target.
  EXPECT_FALSE(CopyFileA(a_.c_str(), b_.c_str(), FALSE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(Read(b_), "beta");
}

TEST_F(Files, MoveReplacesOnlyWhenAsked) {
  ASSERT_TRUE(MoveFileExA(a_.c_str(), b_.c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_FALSE(qv::sys::FileExists(a_));
  EXPECT_EQ(Read(b_), "alpha");
  const std::string c = folder_ / "c.txt";
  // No flag is needed here, as c.txt does not exist yet.
  ASSERT_TRUE(MoveFileExA(b_.c_str(), c.c_str(), 0));
  EXPECT_EQ(Read(c), "alpha");
}

TEST_F(Files, CreateDirectoriesMakesEveryMissingParent) {
  const std::string deep = folder_ / "x/y/z";
  EXPECT_TRUE(qv::sys::CreateDirectories(deep, 0700));
  EXPECT_TRUE(qv::sys::DirectoryExists(deep));
  struct stat st {};
  // Looks at the topmost new folder, since the asked mode must reach the parents and not only z.
  ASSERT_EQ(::stat((folder_ / "x").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(qv::sys::CreateDirectories(deep));  // already there
  EXPECT_FALSE(qv::sys::CreateDirectories(a_ + "/below"));  // a file is in the way
  EXPECT_TRUE(RemoveDirectoryA(deep.c_str()));
  // Only z was removed, so x still contains y.
  EXPECT_FALSE(RemoveDirectoryA((folder_ / "x").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DIR_NOT_EMPTY));
}

TEST_F(Files, DiskSpaceOfAnExistingAndAMissingPath) {
  ULONGLONG available = 0, total = 0, totalFree = 0;
  ASSERT_TRUE(GetDiskFreeSpaceExA(folder_.path().c_str(), &available, &total, &totalFree));
  EXPECT_GT(total, 0u);
  // Available space can be below the free space, because file systems may hold blocks back for
  // privileged users.
  EXPECT_LE(available, totalFree);
  EXPECT_LE(totalFree, total);
  EXPECT_TRUE(GetDiskFreeSpaceExW(nullptr, nullptr, nullptr, nullptr));  // the current folder
  // Outputs that are not wanted may be null, but the path itself must exist.
  EXPECT_FALSE(GetDiskFreeSpaceExA((folder_ / "missing").c_str(), &available, nullptr, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
