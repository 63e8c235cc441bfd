/*
 * Measures the cache folder in one recursive pass and then frees space from what that pass
 * collected. SweepCacheFolder opens the folder, checks the marker and takes the lock before it
 * creates a Sweeper. Scan adds up sizes, unlinks level-2 files as it meets them and hands level-3
 * entries to List, which fills the candidates and the test count. Sweep sorts the candidates by
 * age and passes them to Remove if the total exceeds the limit. The root descriptor stays open
 * throughout, and the stop flag is polled in both passes.
 */
#include "client/entities/defects/cache_manager/cache_sweep.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/core/module/cache_folder.h"
#include "client/core/text/narrow_text.h"
#include "client/entities/defects/cache_manager/tree_removal.h"
#include "platform/files/lock_file.h"
#include "platform/system/debug_output.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"

namespace qv::defects {
namespace {

constexpr LONGLONG kSecondsPerDay = 86400;
constexpr LONGLONG kAttachmentKeptDays = 7;
constexpr int kNewestTestsKept = 3;

enum class EntryKind { kOther, kProtected, kTest, kAttachment };

// parentName is the level-2 folder, name the level-3 entry in it. The protected name is tested
// first, so a "guifiles" below "Test" is kept and not counted as a test.
EntryKind Classify(std::string_view parentName, std::string_view name) {
  if (qv::text::EqualsNoCase(name, "guifiles")) return EntryKind::kProtected;
  if (qv::text::EqualsNoCase(parentName, "Test")) return EntryKind::kTest;
  if (qv::text::EqualsNoCase(parentName, "Attach")) return EntryKind::kAttachment;
  return EntryKind::kOther;
}

// Whole nanoseconds keep the order of entries that were used within the same second.
LONGLONG Nanoseconds(const timespec& t) { return static_cast<LONGLONG>(t.tv_sec) * 1000000000 + t.tv_nsec; }

// The later of the last access and the last write. Creation times are not
// kept by every file system, and the status-change time moves with every
// rename or change of mode, so neither says how long an entry has gone
// unused.
LONGLONG LastUse(const struct stat& info) { return std::max(Nanoseconds(info.st_atim), Nanoseconds(info.st_mtim)); }

std::string TimeText(LONGLONG nanoseconds) {
  const time_t seconds = static_cast<time_t>(nanoseconds / 1000000000);
  tm utc{};
  gmtime_r(&seconds, &utc);
  // tm counts months from 0 and years from 1900. The last field is the milliseconds within the
  // second: 1234567890 ns ends in ".234".
  return FormatNarrow("%02d/%02d/%d  %02d:%02d:%02d.%03d", utc.tm_mday, utc.tm_mon + 1, utc.tm_year + 1900,
                      utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(nanoseconds / 1000000 % 1000));
}

void Trace(CLogRecord& record, const std::string& text) {
  if (record.IsActive()) record.AddMsg(qv::text::Utf8ToUtf16(text).c_str());
}

void DebugLine(const std::string& text) { OutputDebugStringA(text.c_str()); }

// One removable level-3 entry. The three names are what the removal opens and unlinks by; the path
// serves messages, the outcome and the comparison with the current test.
struct Candidate {
  std::string level1;
  std::string level2;
  std::string name;
  std::string path;
  LONGLONG time = 0;
  ULONGLONG size = 0;
  EntryKind kind = EntryKind::kOther;
};

class Sweeper {
 public:
  Sweeper(const SweepRequest& request, ULONGLONG clusterSize)
      : request_(request), clusterSize_(clusterSize) {}

  // Once seen, a stop request is latched in stopped_, so the recursion unwinds and the final state
  // agrees even if the flag is cleared meanwhile.
  bool Stopped() const {
    if (request_.stop && request_.stop->load(std::memory_order_relaxed)) stopped_ = true;
    return stopped_;
  }

  // The counted size of a folder open as `fd` (taken over) whose entries
  // lie at `level` + 1.
  ULONGLONG Scan(int fd, int level, const std::string& path, std::vector<std::string>& names) {
    // On success the stream owns the descriptor and closedir closes it; only on failure must it be
    // closed here.
    DIR* folder = ::fdopendir(fd);
    if (!folder) {
      ::close(fd);
      return 0;
    }
    ULONGLONG total = 0;
    const int entryLevel = level + 1;
    while (const dirent* entry = ::readdir(folder)) {
      if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
      if (Stopped()) break;
      struct stat info {};
      // An entry that vanished or cannot be examined is left out of the total.
      if (::fstatat(::dirfd(folder), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
      // The bulk of a cache is files below level 3, whose path nobody
      // needs unless the debugger output is read.
      const bool named = S_ISDIR(info.st_mode) || entryLevel <= 3 || debug_;
      const std::string full = named ? path + "/" + entry->d_name : std::string();
      ULONGLONG size = 0;
      if (S_ISDIR(info.st_mode)) {
        const int child = OpenFolderAt(::dirfd(folder), entry->d_name);
        if (child >= 0) {
          // names holds the folders from level 1 down to the one being scanned, so while level-3
          // entries are visited it has the level-1 and level-2 names. The pop must match the push,
          // or later siblings would be listed under the wrong parent.
          names.push_back(entry->d_name);
          size = Scan(child, entryLevel, full, names);
          names.pop_back();
        }
      } else {
        size = CountedSize(info, clusterSize_);
        if (debug_) DebugLine("\n\n File time of " + full + " is " + TimeText(LastUse(info)) + "\n\n");
      }
      total += size;

      // The size was already added above and is taken off only when the unlink succeeds, so a file
      // that cannot be deleted still counts towards the total.
      if (entryLevel == 2 && !S_ISDIR(info.st_mode)) {
        if (debug_) DebugLine("\n\n Trying to delete " + full + " \n\n");
        if (::unlinkat(::dirfd(folder), entry->d_name, 0) == 0) {
          Trace(scanTrace_, "\n\n File " + full + " has been deleted \n\n");
          total -= size;
        } else {
          Trace(scanTrace_, "\n\n Can't delete file " + full + "\n\n");
        }
      } else if (entryLevel == 3) {
        // Called after the recursion, so size covers the whole subtree. The time is the entry's
        // own, read before descending, not that of the newest file inside.
        List(names, entry->d_name, full, LastUse(info), size);
      }
    }
    ::closedir(folder);
    return total;
  }

  void Sweep(int root, SweepOutcome& outcome) {
    std::vector<std::string> names;
    // Scan closes the descriptor it is given, while Remove still needs root, so the scan gets a
    // duplicate. If that fails the total is 0.
    const int scanned = ::dup(root);
    const LONGLONG total = scanned < 0 ? 0 : static_cast<LONGLONG>(Scan(scanned, 0, request_.folder, names));
    // A partial total would give a wrong excess, so a stopped scan removes no candidates and
    // leaves the figures in the outcome at 0. Level-2 files already deleted stay deleted.
    if (Stopped()) return;
    Trace(sweepTrace_, "\n\nFolder scan completed.\n\n");
    // Oldest first, which both the removal order and the sparing of the newest tests depend on.
    // Entries with equal times keep their scan order.
    std::stable_sort(candidates_.begin(), candidates_.end(),
                     [](const Candidate& a, const Candidate& b) { return a.time < b.time; });
    Trace(sweepTrace_, "\n\nSort completed.\n\n");
    if (debug_) {
      for (const Candidate& c : candidates_) {
        const auto low = static_cast<unsigned long>(c.size & 0xFFFFFFFFu);
        DebugLine(FormatNarrow("File/Dir = %s. Size = %lu ", c.path.c_str(), low) + TimeText(c.time) + "\r\n");
      }
    }

    outcome.total = total;
    // Negative while the folder is below its limit; then nothing is removed.
    outcome.excess = total - request_.limit;
    outcome.tests = tests_;
    Trace(sweepTrace_, "Current directory is " + request_.currentTest);
    Trace(sweepTrace_, FormatNarrow("Folder size is %lld bytes", static_cast<long long>(total)));
    Trace(sweepTrace_, FormatNarrow("Maximum directory size is %lld bytes", static_cast<long long>(request_.limit)));
    Trace(sweepTrace_, FormatNarrow("Space to clean is %lld bytes", static_cast<long long>(outcome.excess)));
    Trace(sweepTrace_, FormatNarrow("There are %i tests in folder", tests_));
    if (outcome.excess > 0) Remove(root, outcome);
  }

 private:
  void List(const std::vector<std::string>& names, const char* name, const std::string& full, LONGLONG time,
            ULONGLONG size) {
    // Guards the two index accesses below.
    if (names.size() != 2) return;
    if (debug_) DebugLine("\n\n Adding directory " + full + " to the list.  Time stamp = " + TimeText(time) + "\n\n");
    const EntryKind kind = Classify(names[1], name);
    if (kind == EntryKind::kTest) ++tests_;
    if (kind == EntryKind::kProtected) return;
    if (kind == EntryKind::kAttachment) {
      // Whole days, rounded down: 6 days and 23 hours count as 6 and the attachment is kept, 7
      // full days make it a candidate. Kept attachments remain in the total, so a sweep can end
      // above the limit.
      const LONGLONG ageDays = (request_.nowSeconds - time / 1000000000) / kSecondsPerDay;
      if (ageDays < kAttachmentKeptDays) return;
    }
    candidates_.push_back(Candidate{names[0], names[1], name, full, time, size, kind});
  }

  void Remove(int root, SweepOutcome& outcome) {
    LONGLONG freed = 0;
    for (const Candidate& c : candidates_) {
      // Strictly greater: with an excess of 200 bytes and exactly 200 freed, one more candidate is
      // tried, so the folder ends below the limit rather than at it.
      if (freed > outcome.excess || Stopped()) break;
      // A text comparison, so currentTest must spell the cache folder as the request does. An
      // empty currentTest spares nothing.
      if (request_.currentTest.find(c.path) != std::string::npos) continue;
      // tests_ drops with each test removed whole. With five tests and no failures the two oldest
      // go, then the count is 3 and the rest are skipped.
      if (c.kind == EntryKind::kTest && tests_ <= kNewestTestsKept) continue;
      CLogRecord record("CCacheMgr::RecursiveDirDelete", true, true, true, nullptr, g_pLogMQ);
      const Removal removal = RemoveCandidate(root, c);
      // Bytes of a partly removed entry count too, since that space is free even though the entry
      // is reported as failed.
      freed += static_cast<LONGLONG>(removal.bytes);
      if (removal.complete) {
        Trace(sweepTrace_, "\n\nDirectory " + c.path + " has been deleted\n\n");
        outcome.removed.push_back(c.path);
        if (c.kind == EntryKind::kTest) --tests_;
      } else {
        Trace(sweepTrace_, "\n\nCan't delete directory " + c.path + "\n\n");
        outcome.failed.push_back(c.path);
      }
    }
    outcome.freed = freed;
  }

  // Reaches the candidate's folder again component by component, never
  // through a link, since the tree may have changed since the scan.
  Removal RemoveCandidate(int root, const Candidate& c) const {
    const int first = OpenFolderAt(root, c.level1.c_str());
    // The empty Removal means no bytes and not complete, so the caller lists the candidate as
    // failed.
    if (first < 0) return {};
    const int second = OpenFolderAt(first, c.level2.c_str());
    ::close(first);
    if (second < 0) return {};
    const Removal removal = RemoveEntry(second, c.name.c_str(), clusterSize_, request_.stop);
    ::close(second);
    return removal;
  }

  // A reference: the request must outlive the sweeper.
  const SweepRequest& request_;
  const ULONGLONG clusterSize_;
  // Lines about single files go to the debugger output only, and are made
  // only when someone reads it: a cache holds hundreds of thousands of
  // files, and the trace keeps what the sweep decided and changed.
  const bool debug_ = qv::sys::DebugOutputWanted();
  mutable bool stopped_ = false;
  // The number found by the scan at first, then the number still left as Remove works.
  int tests_ = 0;
  std::vector<Candidate> candidates_;
  CLogRecord sweepTrace_{"CCacheMgr::SweepCache", true, true, true, nullptr, g_pLogMQ};
  CLogRecord scanTrace_{"CCacheMgr::ScanFolder", true, true, true, nullptr, g_pLogMQ};
};

// Whether the folder open as `root` is a real folder of this user that
// carries the client's marker as a regular file of this user.
bool CarriesMarker(int root) {
  // Examines the opened descriptor, not the path, so the answer holds for the very folder that is
  // swept. A marker that is a symbolic link fails the regular-file test.
  struct stat folder {};
  if (::fstat(root, &folder) != 0 || !S_ISDIR(folder.st_mode) || folder.st_uid != ::geteuid()) return false;
  const std::string marker(qv::core::kCacheFolderMarkerName);
  struct stat info {};
  return ::fstatat(root, marker.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode) &&
         info.st_uid == ::geteuid();
}

}  // namespace

SweepOutcome SweepCacheFolder(const SweepRequest& asked) {
  SweepOutcome outcome;
  // A trailing separator would make the open follow a link at the end.
  SweepRequest request = asked;
  while (request.folder.size() > 1 && request.folder.back() == '/') request.folder.pop_back();
  const int root = OpenFolderAt(AT_FDCWD, request.folder.c_str());
  if (root < 0) return outcome;
  // Checked before the lock file is touched, so a folder without the marker is left as it was. The
  // outcome still has its initial state, kNotMarked.
  if (!CarriesMarker(root)) {
    ::close(root);
    return outcome;
  }
  qv::sys::LockFile lock(request.folder + "/" + std::string(kSweepLockName), 0600);
  // Every result other than kLocked is reported as kBusy.
  if (lock.TryLock(true, true) != qv::sys::LockFile::Result::kLocked) {
    ::close(root);
    outcome.state = SweepState::kBusy;
    return outcome;
  }
  struct statvfs volume {};
  // With clusters of 4096 bytes a file of 5000 counts as 8192. If the volume cannot be queried, 0
  // makes the plain file sizes count.
  const ULONGLONG clusterSize = ::fstatvfs(root, &volume) == 0 ? volume.f_frsize : 0;
  {
    // The inner scope ends the sweeper and its trace records while the lock is still held.
    Sweeper sweeper(request, clusterSize);
    sweeper.Sweep(root, outcome);
    outcome.state = sweeper.Stopped() ? SweepState::kStopped : SweepState::kSwept;
  }
  lock.Unlock();
  ::close(root);
  return outcome;
}

}  // namespace qv::defects
