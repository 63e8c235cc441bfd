/*
 * Holds the handle table and overrides, and maps locations to keys in the hive files. Resolve
 * turns a handle into a location, which Read or Change then uses to lock the hive and pass the key
 * to a callback. Merged classes are read from the user's and the machine's hives together but
 * changed only in the machine's. The methods do not take the mutex themselves.
 */
#include "platform/registry/registry_store.h"

#include "platform/files/settings_folder.h"

namespace qv::registry {
namespace {

constexpr std::uintptr_t kPredefinedBase = 0x80000000u;
constexpr const char* kHiveFileNames[kHiveCount] = {"HKCU.reg", "HKLM.reg", "HKU.reg"};

// Index of a predefined key (0 = classes root .. 3 = users), or -1.
int PredefinedIndex(HKEY key) {
  auto v = reinterpret_cast<std::uintptr_t>(key);
  return v >= kPredefinedBase && v < kPredefinedBase + 4 ? static_cast<int>(v - kPredefinedBase) : -1;
}

OpenedKey DefaultPredefined(int index) {
  OpenedKey k;
  k.access = KEY_ALL_ACCESS;
  switch (index) {
    case 0: k.where.mergedClasses = true; break;
    case 1: k.where.hive = kCurrentUser; break;
    case 2: k.where.hive = kLocalMachine; break;
    default: k.where.hive = kUsers; break;
  }
  return k;
}

KeyPath Join(const KeyPath& a, const KeyPath& b) {
  KeyPath out = a;
  out.insert(out.end(), b.begin(), b.end());
  return out;
}

// Keeps a hive locked for a scope. rc() must be checked before the tree is used, and End runs even
// when the begin call failed.
class HiveGuard {
 public:
  HiveGuard(HiveFile& hive, bool write) : hive_(hive), rc_(write ? hive.BeginWrite() : hive.BeginRead()) {}
  ~HiveGuard() { hive_.End(); }
  HiveGuard(const HiveGuard&) = delete;
  HiveGuard& operator=(const HiveGuard&) = delete;
  LONG rc() const { return rc_; }

 private:
  HiveFile& hive_;
  LONG rc_;
};

}  // namespace

const KeyPath& ClassesPath() {
  static const KeyPath path{u"Software", u"Classes"};
  return path;
}

Store& Store::Instance() {
  // Never destroyed: handles may still be closed from static destructors.
  static Store* store = new Store();
  return *store;
}

LONG Store::Resolve(HKEY key, OpenedKey* out) const {
  if (int index = PredefinedIndex(key); index >= 0) {
    *out = overrides_[index] ? *overrides_[index] : DefaultPredefined(index);
    return ERROR_SUCCESS;
  }
  auto it = handles_.find(reinterpret_cast<std::uintptr_t>(key));
  if (it == handles_.end()) return ERROR_INVALID_HANDLE;
  *out = it->second;
  return ERROR_SUCCESS;
}

// Ids start at 0x1000 and go up by 4, starting over before the predefined range. After that, older
// handles may still be open, so ids in use are stepped over.
HKEY Store::AddHandle(OpenedKey key) {
  std::uintptr_t id = nextHandle_;
  nextHandle_ += 4;
  if (nextHandle_ >= kPredefinedBase) nextHandle_ = 0x1000;
  while (handles_.count(id)) id += 4;
  handles_.emplace(id, std::move(key));
  return reinterpret_cast<HKEY>(id);
}

LONG Store::RemoveHandle(HKEY key) {
  // Predefined keys are not in the table, so closing one succeeds and changes nothing.
  if (PredefinedIndex(key) >= 0) return ERROR_SUCCESS;
  return handles_.erase(reinterpret_cast<std::uintptr_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

LONG Store::SetOverride(HKEY predefined, const OpenedKey* target) {
  int index = PredefinedIndex(predefined);
  if (index < 0) return ERROR_INVALID_HANDLE;
  if (target)
    overrides_[index] = *target;
  else
    overrides_[index].reset();
  return ERROR_SUCCESS;
}

void Store::Reset() {
  handles_.clear();
  for (auto& o : overrides_) o.reset();
  for (auto& h : hives_) h.reset();
  root_.reset();
}

HiveFile& Store::Hive(int index) {
  // The folder is looked up once and kept until Reset, so later changes to the environment have no
  // effect before that.
  if (!root_) root_ = sys::SettingsFolder("QV_REGISTRY_ROOT", "registry", sys::HomeLookup::kAccountDatabase);
  if (!hives_[index]) hives_[index] = std::make_unique<HiveFile>(*root_, kHiveFileNames[index]);
  return *hives_[index];
}

LONG Store::Read(const Location& where, const std::function<LONG(const KeyView&)>& f) {
  if (!where.mergedClasses) {
    // The guard must outlive the call to f, because the view points into the locked tree.
    HiveGuard guard(Hive(where.hive), false);
    if (guard.rc() != ERROR_SUCCESS) return guard.rc();
    return f(KeyView{FindKey(Hive(where.hive).Root(), where.path), nullptr});
  }
  // Shared locks only, and a writer never holds two, so taking both here
  // cannot deadlock.
  HiveGuard user(Hive(kCurrentUser), false);
  if (user.rc() != ERROR_SUCCESS) return user.rc();
  HiveGuard machine(Hive(kLocalMachine), false);
  if (machine.rc() != ERROR_SUCCESS) return machine.rc();
  KeyPath path = Join(ClassesPath(), where.path);
  return f(KeyView{FindKey(Hive(kCurrentUser).Root(), path), FindKey(Hive(kLocalMachine).Root(), path)});
}

LONG Store::Change(const Location& where,
                   const std::function<LONG(Key& root, const KeyPath& path, bool& changed)>& f) {
  int target = where.hive;
  KeyPath path = where.path;
  if (where.mergedClasses) {
    // The key may exist in the user's hive alone, so the merged view decides whether it is there.
    // Read lets go of both shared locks before the exclusive one is taken below, which keeps a
    // writer from holding two.
    LONG rc = Read(where, [&](const KeyView& view) { return Exists(where, view) ? ERROR_SUCCESS : ERROR_KEY_DELETED; });
    if (rc != ERROR_SUCCESS) return rc;
    target = kLocalMachine;
    path = Join(ClassesPath(), where.path);
  }
  HiveFile& hive = Hive(target);
  HiveGuard guard(hive, true);
  if (guard.rc() != ERROR_SUCCESS) return guard.rc();
  // Merged keys are exempt, since their machine part may be missing and f may have to create it.
  if (!where.mergedClasses && !FindKey(hive.Root(), path)) return ERROR_KEY_DELETED;
  bool changed = false;
  LONG rc = f(hive.Root(), path, changed);
  if (!changed) return rc;
  if (rc != ERROR_SUCCESS) {
    // f altered the tree in memory and then failed, so the tree is dropped rather than kept out of
    // step with the file.
    hive.Invalidate();
    return rc;
  }
  // A failed write becomes the result of the registry call.
  return hive.Commit();
}

}  // namespace qv::registry
