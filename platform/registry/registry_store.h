#pragma once
// The process-wide state behind the registry calls: the hives, the open
// handles and the predefined-key overrides, all guarded by one mutex.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/registry/hive_file.h"
#include "platform/registry/key_view.h"
#include "platform/registry/registry.h"

namespace qv::registry {

enum HiveIndex : int { kCurrentUser = 0, kLocalMachine = 1, kUsers = 2, kHiveCount = 3 };

// Where a handle points. In the merged classes view the path lies below
// Software\Classes of both HKCU and HKLM.
struct Location {
  bool mergedClasses = false;
  int hive = kCurrentUser;
  KeyPath path;
};

struct OpenedKey {
  Location where;
  REGSAM access = 0;
};

// Software\Classes, the prefix of the merged view in both hives.
const KeyPath& ClassesPath();

class Store {
 public:
  static Store& Instance();

  std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mutex_); }

  // Everything below expects the lock to be held.
  LONG Resolve(HKEY key, OpenedKey* out) const;
  HKEY AddHandle(OpenedKey key);
  LONG RemoveHandle(HKEY key);
  // A null target restores the default.
  LONG SetOverride(HKEY predefined, const OpenedKey* target);
  void Reset();

  // Calls f with the view of the location's key under shared locks; the
  // view may be empty when the key does not exist (any more).
  LONG Read(const Location& where, const std::function<LONG(const KeyView&)>& f);
  // Calls f under the exclusive lock of the hive that takes the change,
  // with that hive's root and the key's path in it (HKLM and
  // Software\Classes\<path> for the merged view, where the key may be
  // missing from the machine's hive). Fails with ERROR_KEY_DELETED when the
  // location's key no longer exists. f sets `changed` when it altered the
  // tree; the change is then written, or dropped when f fails.
  LONG Change(const Location& where,
              const std::function<LONG(Key& root, const KeyPath& path, bool& changed)>& f);

  // Whether the key at the location exists in the view (roots always do).
  static bool Exists(const Location& where, const KeyView& view) { return where.path.empty() || view.exists(); }

 private:
  HiveFile& Hive(int index);

  std::mutex mutex_;
  std::optional<std::string> root_;
  std::array<std::unique_ptr<HiveFile>, kHiveCount> hives_;
  std::unordered_map<std::uintptr_t, OpenedKey> handles_;
  std::uintptr_t nextHandle_ = 0x1000;
  std::array<std::optional<OpenedKey>, 4> overrides_;  // by predefined key
};

}  // namespace qv::registry
