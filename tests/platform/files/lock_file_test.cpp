#include "platform/files/lock_file.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "tests/platform/system/scratch_folder.h"

namespace {

using qv::sys::LockFile;
using qv::sys::testing::ScratchFolder;
using Result = LockFile::Result;

// Asks for the lock without waiting, through a descriptor of its own, as
// another process would.
bool OthersCanLock(const std::string& path, bool exclusive) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return true;
  const bool got = ::flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0;
  ::close(fd);
  return got;
}

TEST(LockFile, HoldsOthersOffUntilUnlocked) {
  struct Case {
    bool exclusive;
    bool otherExclusive;
    bool otherGetsIt;
  };
  const Case cases[] = {
      {true, true, false},
      {true, false, false},
      {false, true, false},
      {false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.exclusive ? "exclusive" : "shared") + " held, other asks " +
                 (c.otherExclusive ? "exclusive" : "shared"));
    ScratchFolder folder;
    const std::string path = folder / "data.lock";
    LockFile lock(path, 0600);
    ASSERT_EQ(lock.Lock(c.exclusive, /*create=*/true), Result::kLocked);
    EXPECT_EQ(OthersCanLock(path, c.otherExclusive), c.otherGetsIt);
    lock.Unlock();
    EXPECT_TRUE(OthersCanLock(path, c.otherExclusive));
    // The descriptor stays open for the next use.
    EXPECT_TRUE(lock.IsOpen());
    ASSERT_EQ(lock.Lock(c.exclusive, /*create=*/false), Result::kLocked);
    EXPECT_EQ(OthersCanLock(path, c.otherExclusive), c.otherGetsIt);
  }
}

TEST(LockFile, CreatesOnlyWhenAskedAndWithItsMode) {
  ScratchFolder folder;
  const std::string path = folder / "data.lock";
  LockFile reader(path, 0600);
  EXPECT_EQ(reader.Lock(false, /*create=*/false), Result::kCannotOpen);
  EXPECT_FALSE(std::filesystem::exists(path));
  EXPECT_EQ(reader.Lock(true, /*create=*/true), Result::kLocked);
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  LockFile elsewhere(folder / "missing/data.lock", 0600);
  EXPECT_EQ(elsewhere.Lock(true, /*create=*/true), Result::kCannotOpen);
}

TEST(LockFile, ForkedChildNeitherSharesNorReleasesTheParentsLock) {
  ScratchFolder folder;
  const std::string path = folder / "data.lock";
  LockFile lock(path, 0600);
  ASSERT_EQ(lock.Lock(true, true), Result::kLocked);
  const pid_t child = ::fork();
  if (child == 0) {
    // The inherited descriptor carries the parent's lock: unlocking through
    // it would release the parent, and locking through it would "succeed"
    // while the parent still holds the lock.
    if (lock.IsOpen()) _exit(1);
    lock.Unlock();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "the child took the parent's descriptor as its own";
  EXPECT_FALSE(OthersCanLock(path, true)) << "the child released the parent's lock";
}

// A holder that dies (killed, so it never unlocks) leaves the lock free: a
// sweep that was killed must not keep later ones out.
TEST(LockFile, TryLockNeverWaitsAndAKilledHolderKeepsNobodyOut) {
  ScratchFolder folder;
  const std::string path = folder / "data.lock";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    LockFile held(path, 0600);
    const char got = held.Lock(true, true) == Result::kLocked ? 'y' : 'n';
    if (::write(ready[1], &got, 1) != 1) _exit(1);
    for (;;) ::pause();
  }
  ::close(ready[1]);
  char got = 0;
  ASSERT_EQ(::read(ready[0], &got, 1), 1);
  ::close(ready[0]);
  ASSERT_EQ(got, 'y');

  LockFile lock(path, 0600);
  EXPECT_EQ(lock.TryLock(true, false), Result::kCannotLock);
  EXPECT_EQ(lock.TryLock(false, false), Result::kCannotLock);
  ASSERT_EQ(::kill(holder, SIGKILL), 0);
  int status = 0;
  ASSERT_EQ(::waitpid(holder, &status, 0), holder);
  EXPECT_EQ(lock.TryLock(true, false), Result::kLocked);
  EXPECT_FALSE(OthersCanLock(path, false));
  lock.Unlock();

  LockFile missing(folder / "none.lock", 0600);
  EXPECT_EQ(missing.TryLock(true, false), Result::kCannotOpen);
}

}  // namespace
