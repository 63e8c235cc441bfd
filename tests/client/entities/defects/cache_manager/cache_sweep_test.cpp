#include "client/entities/defects/cache_manager/cache_sweep.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "client/core/module/cache_folder.h"
#include "platform/files/lock_file.h"
#include "platform/system/debug_output.h"
#include "platform/text/utf.h"
#include "tests/client/entities/defects/cache_manager/cache_tree.h"

namespace {

using qv::defects::SweepCacheFolder;
using qv::defects::SweepOutcome;
using qv::defects::SweepRequest;
using qv::defects::SweepState;
using qv::testing::CacheTree;

using qv::testing::kCacheTestNow;
using qv::testing::kMiB;


bool Mark(const CacheTree& tree) { return qv::core::MarkCacheFolder(qv::text::Utf8ToUtf16(tree.Cache())); }

// The cache of the examples: 120 MiB of entries below the marked folder,
// plus links that lead outside it and stray files.
//   level 1  notes.txt (kept), linked -> outside (never entered)
//   level 2  proj/stray.bin (deleted by every sweep), proj/kindlink -> outside
//   level 3  by age: Test/guifiles 100 days, Test/T1 90 (the current test),
//            Reports/plain.bin 50 (a plain file), Attach/link -> outside 40,
//            Test/T2 30, Test/T3 20, Test/T4 12, Attach/A8 8, Attach/A6 6,
//            Test/T5 5, Other/big 1
void BuildExampleCache(const CacheTree& tree) {
  std::filesystem::create_directories(tree.Outside() + "/inner");
  std::ofstream(tree.Outside() + "/keep.txt") << "outside";
  std::ofstream(tree.Outside() + "/inner/keep.txt") << "outside";
  tree.File("notes.txt", kMiB);
  tree.Link("linked", tree.Outside());
  tree.File("proj/stray.bin", kMiB);
  tree.Link("proj/kindlink", tree.Outside());
  tree.Folder("proj/Test/guifiles", 10 * kMiB, 100);
  tree.Folder("proj/Test/T1", 9 * kMiB, 90);
  tree.File("proj/Reports/plain.bin", 6 * kMiB, 50);
  tree.Link("proj/Attach/link", tree.Outside(), 40);
  tree.Folder("proj/Test/T2", 5 * kMiB, 30);
  tree.Folder("proj/Test/T3", 5 * kMiB, 20);
  tree.Folder("proj/Test/T4", 5 * kMiB, 12);
  tree.Folder("proj/Attach/A8", 8 * kMiB, 8);
  tree.Folder("proj/Attach/A6", 10 * kMiB, 6);
  tree.Folder("proj/Test/T5", 5 * kMiB, 5);
  tree.Folder("proj/Other/big", 56 * kMiB, 1);
}

SweepRequest Request(const CacheTree& tree, long long limit, const std::atomic<bool>* stop = nullptr) {
  SweepRequest request;
  request.folder = tree.Cache();
  request.limit = limit;
  request.currentTest = tree.Path("proj/Test/T1/run/step1");
  request.nowSeconds = kCacheTestNow;
  request.stop = stop;
  return request;
}

void ExpectOutsideUntouched(const CacheTree& tree) {
  EXPECT_TRUE(std::filesystem::exists(tree.Outside() + "/keep.txt"));
  EXPECT_TRUE(std::filesystem::exists(tree.Outside() + "/inner/keep.txt"));
}

TEST(CacheSweep, RemovesTheOldestCandidatesUntilMoreThanTheExcessIsFreed) {
  struct Case {
    const char* name;
    long long limit;
    std::vector<std::string> removed;  // in removal order
    std::vector<std::string> kept;
  };
  const std::vector<std::string> level3Kept = {"proj/Test/guifiles", "proj/Test/T1", "proj/Attach/A6", "proj/Test/T5"};
  const Case cases[] = {
      // 20 MiB (and a link's cluster) over: the fourth test waits, since
      // three tests must stay, and the 8-day attachment is taken instead.
      {"120 MiB over a limit of 100",
       100 * kMiB,
       {"proj/Reports/plain.bin", "proj/Attach/link", "proj/Test/T2", "proj/Test/T3", "proj/Attach/A8"},
       {"proj/Test/T4", "proj/Other/big"}},
      // 70 MiB over: still no more than two of the five tests go.
      {"120 MiB over a limit of 50",
       50 * kMiB,
       {"proj/Reports/plain.bin", "proj/Attach/link", "proj/Test/T2", "proj/Test/T3", "proj/Attach/A8",
        "proj/Other/big"},
       {"proj/Test/T4"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CacheTree tree(kCacheTestNow);
    BuildExampleCache(tree);
    ASSERT_TRUE(Mark(tree));

    const SweepOutcome outcome = SweepCacheFolder(Request(tree, c.limit));
    ASSERT_EQ(outcome.state, SweepState::kSwept);
    std::vector<std::string> removed;
    for (const std::string& path : outcome.removed) removed.push_back(path.substr(tree.Cache().size() + 1));
    EXPECT_EQ(removed, c.removed);
    EXPECT_TRUE(outcome.failed.empty());
    for (const std::string& path : c.removed) EXPECT_FALSE(tree.Exists(path)) << path;
    for (const std::string& path : c.kept) EXPECT_TRUE(tree.Exists(path)) << path;
    for (const std::string& path : level3Kept) EXPECT_TRUE(tree.Exists(path)) << path;

    EXPECT_EQ(outcome.tests, 5);
    EXPECT_EQ(outcome.excess, outcome.total - c.limit);
    EXPECT_GT(outcome.total, 120 * kMiB);
    EXPECT_LT(outcome.total, 120 * kMiB + kMiB) << "the stray level-2 file is not counted";
    EXPECT_GT(outcome.freed, outcome.excess);
    // Stray level-2 entries go at every sweep (a link as the link itself);
    // level-1 files stay.
    EXPECT_FALSE(tree.Exists("proj/stray.bin"));
    EXPECT_FALSE(tree.Exists("proj/kindlink"));
    EXPECT_TRUE(tree.Exists("notes.txt"));
    EXPECT_TRUE(tree.Exists("linked"));
    ExpectOutsideUntouched(tree);
  }
}

TEST(CacheSweep, BelowTheLimitOnlyTheStrayFilesGo) {
  CacheTree tree(kCacheTestNow);
  BuildExampleCache(tree);
  ASSERT_TRUE(Mark(tree));
  const SweepOutcome outcome = SweepCacheFolder(Request(tree, 200 * kMiB));
  EXPECT_EQ(outcome.state, SweepState::kSwept);
  EXPECT_LT(outcome.excess, 0);
  EXPECT_TRUE(outcome.removed.empty());
  EXPECT_EQ(outcome.freed, 0);
  EXPECT_FALSE(tree.Exists("proj/stray.bin"));
  EXPECT_TRUE(tree.Exists("proj/Reports/plain.bin"));
}

// Without the client's marker, or when the folder itself is reached
// through a link, the sweep does nothing at all: not even a stray file
// goes. So does a sweep that finds another sweeper's lock, or that is
// asked to stop.
TEST(CacheSweep, RemovesNothingUnlessItMaySweepTheFolder) {
  enum class Setup { kNoMarker, kMarkerIsALink, kFolderIsALink, kLockHeld, kStopAsked };
  struct Case {
    const char* name;
    Setup setup;
    SweepState state;
  };
  const Case cases[] = {
      {"no marker", Setup::kNoMarker, SweepState::kNotMarked},
      {"the marker is a link", Setup::kMarkerIsALink, SweepState::kNotMarked},
      {"the folder is a link to a marked folder", Setup::kFolderIsALink, SweepState::kNotMarked},
      {"another sweeper holds the lock", Setup::kLockHeld, SweepState::kBusy},
      {"asked to stop", Setup::kStopAsked, SweepState::kStopped},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const bool marked = c.setup != Setup::kNoMarker && c.setup != Setup::kMarkerIsALink;
    CacheTree tree(kCacheTestNow, marked);
    BuildExampleCache(tree);
    SweepRequest request = Request(tree, 50 * kMiB);
    std::atomic<bool> stop{false};
    qv::sys::LockFile other(tree.Cache() + "/" + std::string(qv::defects::kSweepLockName), 0600);
    switch (c.setup) {
      case Setup::kNoMarker:
        break;
      case Setup::kMarkerIsALink:
        std::ofstream(tree.Outside() + "/marker") << "";
        std::filesystem::create_symlink(tree.Outside() + "/marker",
                                        tree.Cache() + "/" + std::string(qv::core::kCacheFolderMarkerName));
        break;
      case Setup::kFolderIsALink:
        ASSERT_TRUE(Mark(tree));
        std::filesystem::create_symlink(tree.Cache(), tree.Outside() + "/cache-link");
        request.folder = tree.Outside() + "/cache-link/";
        break;
      case Setup::kLockHeld:
        ASSERT_TRUE(Mark(tree));
        ASSERT_EQ(other.Lock(true, true), qv::sys::LockFile::Result::kLocked);
        break;
      case Setup::kStopAsked:
        ASSERT_TRUE(Mark(tree));
        stop = true;
        request.stop = &stop;
        break;
    }
    const SweepOutcome outcome = SweepCacheFolder(request);
    EXPECT_EQ(outcome.state, c.state);
    EXPECT_TRUE(outcome.removed.empty());
    for (const char* path : {"proj/stray.bin", "proj/kindlink", "proj/Reports/plain.bin", "proj/Test/T2",
                             "proj/Attach/A8", "proj/Other/big"}) {
      EXPECT_TRUE(tree.Exists(path)) << path;
    }
    ExpectOutsideUntouched(tree);
  }
}

// The sweep as the owner of the tree, who cannot enter a folder of mode 0.
// Root may enter any folder, so as root it runs in a child process that
// owns the tree under another identity and hands the outcome back.
SweepOutcome SweepAsOwner(const CacheTree& tree, const SweepRequest& request) {
  if (::geteuid() != 0) return SweepCacheFolder(request);
  constexpr uid_t kNobody = 65534;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(tree.Root())) {
    if (::lchown(entry.path().c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << entry.path();
  }
  if (::chown(tree.Root().c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << tree.Root();
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipeFds[0]);
    if (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) _exit(2);
    const SweepOutcome outcome = SweepCacheFolder(request);
    std::string text = std::to_string(static_cast<int>(outcome.state)) + "\n" + std::to_string(outcome.total) + "\n" +
                       std::to_string(outcome.freed) + "\n";
    for (const std::string& path : outcome.removed) text += "+" + path + "\n";
    for (const std::string& path : outcome.failed) text += "-" + path + "\n";
    const bool written = ::write(pipeFds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
    _exit(written ? 0 : 3);
  }
  ::close(pipeFds[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) {
    text.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(pipeFds[0]);
  int status = -1;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child's sweep did not report";
  SweepOutcome outcome;
  std::istringstream lines(text);
  std::string line;
  int state = 0;
  lines >> state >> outcome.total >> outcome.freed;
  outcome.state = static_cast<SweepState>(state);
  std::getline(lines, line);
  while (std::getline(lines, line)) {
    if (line.empty()) continue;
    (line[0] == '+' ? outcome.removed : outcome.failed).push_back(line.substr(1));
  }
  return outcome;
}

// A removal that fails part-way is reported as a failure, counts only what
// really went, and the sweep goes on with the next candidate.
TEST(CacheSweep, ACandidateThatCannotBeRemovedWhollyIsReportedAndTheSweepGoesOn) {
  CacheTree tree(kCacheTestNow);
  tree.Folder("proj/Other/old", 30 * kMiB, 30);
  tree.File("proj/Other/old/locked/inner.bin", 20 * kMiB, 30);
  tree.Age("proj/Other/old", 30);
  tree.Folder("proj/Other/young", 40 * kMiB, 1);
  // A folder its owner may not open: neither measured nor removed.
  const std::string lockedFolder = tree.Path("proj/Other/old/locked");
  ASSERT_EQ(::chmod(lockedFolder.c_str(), 0), 0);
  ASSERT_TRUE(Mark(tree));

  const SweepOutcome outcome = SweepAsOwner(tree, Request(tree, 20 * kMiB));
  ::chmod(lockedFolder.c_str(), 0700);
  ASSERT_EQ(outcome.state, SweepState::kSwept);
  EXPECT_EQ(outcome.total, 70 * kMiB);
  EXPECT_EQ(outcome.failed, std::vector<std::string>{tree.Path("proj/Other/old")});
  EXPECT_EQ(outcome.removed, std::vector<std::string>{tree.Path("proj/Other/young")});
  EXPECT_EQ(outcome.freed, 70 * kMiB);
  EXPECT_TRUE(tree.Exists("proj/Other/old/locked/inner.bin"));
  EXPECT_FALSE(tree.Exists("proj/Other/old/data.bin"));
  EXPECT_FALSE(tree.Exists("proj/Other/young"));
}

// The lines about single files reach the debugger output, and only while
// someone reads it.
TEST(CacheSweep, LinesAboutSingleFilesGoToTheDebuggerOutput) {
  CacheTree tree(kCacheTestNow);
  tree.Folder("proj/Test/T1", kMiB, 3);
  tree.File("proj/stray.bin", kMiB);
  ASSERT_TRUE(Mark(tree));
  qv::sys::DebugOutputCapture capture;
  const SweepOutcome outcome = SweepCacheFolder(Request(tree, 100 * kMiB));
  ASSERT_EQ(outcome.state, SweepState::kSwept);
  const std::string lines = capture.Joined();
  EXPECT_NE(lines.find("File time of " + tree.Path("proj/Test/T1/data.bin") + " is "), std::string::npos) << lines;
  EXPECT_NE(lines.find("Trying to delete " + tree.Path("proj/stray.bin")), std::string::npos) << lines;
  EXPECT_NE(lines.find("Adding directory " + tree.Path("proj/Test/T1") + " to the list.  Time stamp = "),
            std::string::npos)
      << lines;
  EXPECT_NE(lines.find("File/Dir = " + tree.Path("proj/Test/T1") + ". Size = 1048576 "), std::string::npos) << lines;
}

}  // namespace
