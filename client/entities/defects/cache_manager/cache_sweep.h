#pragma once
// One sweep of the local cache folder: measure it, delete the stray files
// of level 2, then remove the oldest level-3 entries (a test, an
// attachment, any other entity) until the folder is back below its limit.
//
// Layout as the sweep sees it: level 0 the cache folder; level 1 the
// client core's folders (files here are counted and kept); level 2 the
// kind folders, "Test" and "Attach" among them (plain files here are
// deleted at every sweep); level 3 one entry per entity, the units of
// removal. Never removed: a level-3 "guifiles", attachments younger than 7
// days, the entries the current test's path contains and the three newest
// tests.
//
// What keeps the sweep from harming anything else: it removes nothing
// unless the folder is a real folder of this user carrying the client's
// marker; every entry is reached through folder descriptors without
// following a symbolic link (a link is counted and removed as the link
// itself); and an exclusive lock file in the folder keeps a second
// sweeper, of any process, out. The lock is a flock, so a killed sweeper
// does not block later sweeps.
#include <atomic>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/types.h"

namespace qv::defects {

// The lock file the sweepers take turns by, a level-1 file of the folder.
inline constexpr std::string_view kSweepLockName = ".quorvane-cache-sweep.lock";

struct SweepRequest {
  std::string folder;          // native
  LONGLONG limit = 0;          // bytes the folder may take
  std::string currentTest;     // native path of the test that runs now
  LONGLONG nowSeconds = 0;     // Unix time: the age of attachments
  const std::atomic<bool>* stop = nullptr;  // set when the sweep must end early
};

enum class SweepState {
  kSwept,
  kNotMarked,  // not the client's cache folder (or missing): nothing done
  kBusy,       // another sweeper holds the lock: nothing done
  kStopped,    // asked to stop: ended early
};

struct SweepOutcome {
  SweepState state = SweepState::kNotMarked;
  LONGLONG total = 0;   // the folder's size once the level-2 files are gone
  LONGLONG excess = 0;  // total - limit
  LONGLONG freed = 0;   // what removing candidates really freed
  int tests = 0;        // tests found by the scan
  std::vector<std::string> removed;  // candidates removed whole, in order
  std::vector<std::string> failed;   // candidates not (wholly) removed
};

SweepOutcome SweepCacheFolder(const SweepRequest& request);

}  // namespace qv::defects
