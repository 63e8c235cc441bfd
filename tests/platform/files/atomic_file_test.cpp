/*
 * Tests writing and copying files by way of a temporary file that is renamed over the target, so
 * that a reader finds the old contents or the new ones and not a mixture. WriteFileAtomically
 * takes the contents from memory, CopyFileAtomically from another file, and a ReplacementFile
 * leaves the writing to its user until Commit puts the file in place. Counts of the folder's
 * entries, after successes and failures, expose a temporary file left beside the target.
 */
#include "platform/files/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "tests/platform/system/scratch_folder.h"

namespace {

using qv::sys::WriteFileAtomically;
using qv::sys::testing::ScratchFolder;

// Binary mode and a whole-buffer read keep NUL bytes. An empty file makes the insertion set
// failbit on the stream, but str() still returns the empty text.
std::string FileContent(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Counts direct children only; the iterator skips . and .. and does not enter subfolders, so a
// folder with contents counts as one.
std::size_t EntriesIn(const std::string& folder) {
  return static_cast<std::size_t>(
      std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()));
}

TEST(WriteFileAtomically, ReplacesTheContentsWithTheAskedMode) {
  struct Case {
    const char* name;
    std::optional<std::string> before;  // nullopt: no file yet
    std::string contents;
    std::optional<mode_t> mode;
    mode_t expectedMode;
  };
  // Fixes the umask, since the result without an asked mode depends on it: 0666 less 022 gives the
  // expected 0644.
  const mode_t umask = ::umask(022);
  const Case cases[] = {
      {"new file, default mode", std::nullopt, "new", std::nullopt, 0644},
      {"new file, private", std::nullopt, std::string("with\0nul", 8), 0600, 0600},
      {"existing file, its mode kept by the caller", "old", "newer", 0640, 0640},
      {"existing file emptied", "old", "", 0600, 0600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const std::string path = folder / "data";
    if (c.before) std::ofstream(path, std::ios::binary) << *c.before;
    const std::string& contents = c.contents;
    struct stat written {};
    ASSERT_TRUE(WriteFileAtomically(path, contents, c.mode, &written));
    EXPECT_EQ(FileContent(path), contents);
    struct stat now {};
    ASSERT_EQ(::stat(path.c_str(), &now), 0);
    // The mask drops the file type bits and keeps the permissions with setuid, setgid and sticky.
    EXPECT_EQ(now.st_mode & 07777, c.expectedMode);
    // What the caller is told is the file that is now in place.
    EXPECT_EQ(written.st_ino, now.st_ino);
    EXPECT_EQ(written.st_size, now.st_size);
    EXPECT_EQ(EntriesIn(folder.path()), 1u) << "a temporary file was left behind";
  }
  ::umask(umask);
}

TEST(WriteFileAtomically, FailureLeavesTheOldFileAndNoTemporaryFile) {
  ScratchFolder folder;
  // A folder cannot be replaced by a file: the rename fails after the
  // temporary file was written.
  const std::string blocked = folder / "blocked";
  ASSERT_EQ(::mkdir(blocked.c_str(), 0755), 0);
  std::ofstream(blocked + "/inside", std::ios::binary) << "kept";
  EXPECT_FALSE(WriteFileAtomically(blocked, "new", std::nullopt));
  EXPECT_EQ(FileContent(blocked + "/inside"), "kept");
  EXPECT_EQ(EntriesIn(folder.path()), 1u);
  // A missing folder: nothing can be created.
  EXPECT_FALSE(WriteFileAtomically(folder / "missing/data", "new", std::nullopt));
  EXPECT_EQ(EntriesIn(folder.path()), 1u);
}

}  // namespace

namespace {

using qv::sys::CopyFileAtomically;
using qv::sys::ReplacementFile;

// A reader that opened the file before it was replaced still reads the
// old contents whole: the copy never empties the file it replaces, so
// another process reading it meanwhile sees no half-written file.
TEST(CopyFileAtomically, ReplacesTheFileWholeUnderAnOpenReader) {
  const mode_t umask = ::umask(022);
  ScratchFolder folder;
  const std::string source = folder / "source";
  const std::string target = folder / "target";
  // Old and new contents differ in both letter and length, so a truncated or mixed read could not
  // equal either.
  const std::string old(100000, 'o');
  std::ofstream(source, std::ios::binary) << std::string(200000, 'n');
  std::ofstream(target, std::ios::binary) << old;
  std::ifstream reader(target, std::ios::binary);
  // The rename gives the name to a new inode, while the open reader keeps the old inode alive.
  ASSERT_EQ(CopyFileAtomically(source, target, 0644), 0);
  std::stringstream seen;
  seen << reader.rdbuf();
  EXPECT_EQ(seen.str(), old);
  EXPECT_EQ(FileContent(target), std::string(200000, 'n'));
  struct stat now {};
  ASSERT_EQ(::stat(target.c_str(), &now), 0);
  EXPECT_EQ(now.st_mode & 07777, 0644u);
  EXPECT_EQ(EntriesIn(folder.path()), 2u) << "a temporary file was left behind";
  ::umask(umask);
}

TEST(CopyFileAtomically, ALinkInPlaceIsReplacedNotFollowed) {
  ScratchFolder folder;
  const std::string source = folder / "source";
  const std::string elsewhere = folder / "elsewhere";
  const std::string target = folder / "target";
  std::ofstream(source, std::ios::binary) << "new";
  std::ofstream(elsewhere, std::ios::binary) << "kept";
  ASSERT_EQ(::symlink(elsewhere.c_str(), target.c_str()), 0);
  ASSERT_EQ(CopyFileAtomically(source, target, 0600), 0);
  EXPECT_EQ(FileContent(elsewhere), "kept");
  struct stat now {};
  // lstat looks at the name itself; stat would follow a link and report a regular file even if the
  // link were still there.
  ASSERT_EQ(::lstat(target.c_str(), &now), 0);
  EXPECT_TRUE(S_ISREG(now.st_mode));
  EXPECT_EQ(FileContent(target), "new");
}

TEST(CopyFileAtomically, FailureLeavesTheOldFileAndNoTemporaryFile) {
  ScratchFolder folder;
  const std::string target = folder / "target";
  std::ofstream(target, std::ios::binary) << "old";
  // Failures come back as errno values, and 0 means success.
  EXPECT_EQ(CopyFileAtomically(folder / "missing", target, 0644), ENOENT);
  std::ofstream(folder / "source", std::ios::binary) << "new";
  // A folder in the place cannot be replaced by a file.
  const std::string blocked = folder / "blocked";
  ASSERT_EQ(::mkdir(blocked.c_str(), 0755), 0);
  std::ofstream(blocked + "/inside", std::ios::binary) << "kept";
  EXPECT_NE(CopyFileAtomically(folder / "source", blocked, 0644), 0);
  EXPECT_EQ(FileContent(target), "old");
  EXPECT_EQ(FileContent(blocked + "/inside"), "kept");
  // These are target, source and blocked; the file inside blocked is not counted.
  EXPECT_EQ(EntriesIn(folder.path()), 3u) << "a temporary file was left behind";
}

TEST(ReplacementFile, OnlyACommittedFileTakesThePlace) {
  ScratchFolder folder;
  const std::string target = folder / "target";
  std::ofstream(target, std::ios::binary) << "old";
  {
    // Leaves the block without Commit, so the destructor must discard the four bytes and the
    // temporary file.
    ReplacementFile dropped(target, 0644);
    ASSERT_GE(dropped.Fd(), 0);
    ASSERT_EQ(::write(dropped.Fd(), "lost", 4), 4);
  }
  EXPECT_EQ(FileContent(target), "old");
  EXPECT_EQ(EntriesIn(folder.path()), 1u);
  ReplacementFile kept(target, 0644);
  ASSERT_GE(kept.Fd(), 0);
  ASSERT_EQ(::write(kept.Fd(), "new", 3), 3);
  // The bytes have been written, but only to the temporary file; the target changes at Commit.
  EXPECT_EQ(FileContent(target), "old");
  ASSERT_EQ(kept.Commit(), 0);
  EXPECT_EQ(FileContent(target), "new");
  EXPECT_EQ(EntriesIn(folder.path()), 1u);
  // A folder that is not there: nothing to write into.
  const ReplacementFile missing(folder / "missing/target", 0644);
  EXPECT_LT(missing.Fd(), 0);
  EXPECT_EQ(missing.Error(), ENOENT);
}

}  // namespace
