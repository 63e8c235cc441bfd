#pragma once
// Removing one entry of the cache folder with everything below it, through
// folder descriptors: a symbolic link is removed as the link itself and is
// never followed, so nothing outside the folder is reached even when the
// tree changes while it is removed.
#include <sys/stat.h>

#include <atomic>

#include "platform/automation/types.h"

namespace qv::defects {

// Opens the folder `name` of the folder open as `parent` (AT_FDCWD and a
// path for the first), never through a symbolic link; -1 when it is not a
// folder or cannot be opened. Reading it leaves its access time alone where
// this user may ask for that, so a sweep does not make every folder look
// used by the sweep before.
int OpenFolderAt(int parent, const char* name);

// The bytes an entry takes as the sweep counts them: its size rounded up to
// whole clusters (the size itself when the cluster size is 0). A folder
// counts as nothing of its own.
ULONGLONG CountedSize(const struct stat& info, ULONGLONG clusterSize);

struct Removal {
  ULONGLONG bytes = 0;    // counted size of what was really removed
  bool complete = false;  // the entry itself is gone
};

// Removes the entry `name` of the folder open as `parent`: a folder with
// its contents (made writable first, as far as this user may), anything
// else by unlinking it. Single failures leave what could not be removed
// and make the removal incomplete; a stop request ends it early.
Removal RemoveEntry(int parent, const char* name, ULONGLONG clusterSize, const std::atomic<bool>* stop);

}  // namespace qv::defects
