#pragma once
// One hive file on disk and its cached tree. Not thread-safe: the caller
// serialises all use (the registry's process-wide mutex).
#include <sys/types.h>

#include <cstdint>
#include <string>

#include "platform/automation/types.h"
#include "platform/registry/key_tree.h"
#include "platform/files/lock_file.h"

namespace qv::registry {

class HiveFile {
 public:
  HiveFile(std::string folder, std::string fileName);
  HiveFile(const HiveFile&) = delete;
  HiveFile& operator=(const HiveFile&) = delete;

  // Takes the lock shared (reading) or exclusive (changing) and brings the
  // tree up to date with the file. A read of a hive whose folder or lock
  // file cannot be made proceeds without the lock: files are only ever
  // replaced whole, so an unlocked reader still sees one complete version.
  LONG BeginRead() { return Begin(false); }
  LONG BeginWrite() { return Begin(true); }
  void End();

  Key& Root() { return root_; }

  // Writes the tree as the next generation (exclusive lock held). On
  // failure the cached tree is dropped so the next use reloads the file.
  LONG Commit();
  // Drops the cached tree (after a change that will not be committed).
  void Invalidate() { loaded_ = false; }

  const std::string& path() const { return path_; }

 private:
  struct Stamp {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    std::int64_t mtimeNs = 0;
    bool operator==(const Stamp&) const = default;
  };

  LONG Begin(bool exclusive);
  LONG Refresh();

  std::string folder_;
  std::string path_;
  sys::LockFile lock_;

  Key root_;
  bool loaded_ = false;
  bool corrupt_ = false;
  bool exists_ = false;
  Stamp stamp_;
  std::uint64_t generation_ = 0;
};

}  // namespace qv::registry
