/*
 * Carries out the registry calls against the shared Store. Work on a key's contents goes through
 * ReadKey or ChangeKey, which take the lock, resolve the handle, check its rights and run a lambda
 * on the tree; opening, creating and deleting keys need other checks and do these steps
 * themselves. A lambda's return value becomes the call's status, and a changing lambda also sets
 * `changed`, without which nothing is written. The lock is a plain std::mutex, so a lambda must
 * not call back into these functions.
 */
#include "platform/registry/registry_ops.h"

#include <functional>

#include "platform/registry/registry_store.h"

namespace qv::registry::ops {
namespace {

constexpr REGSAM kModifyRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | DELETE;

// MAXIMUM_ALLOWED becomes full access. Otherwise the mask is kept as asked, less the WOW64 view
// bits, which select a view and are not rights.
REGSAM Granted(REGSAM desired) {
  if (desired & MAXIMUM_ALLOWED) return KEY_ALL_ACCESS;
  return desired & ~KEY_WOW64_RES;
}

// One common bit is enough: a handle with KEY_SET_VALUE alone passes a check for kModifyRights. A
// handle with no rights fails every check.
bool Allows(const OpenedKey& key, REGSAM rights) { return (key.access & rights) != 0; }

KeyPath Append(const KeyPath& base, const KeyPath& more) {
  KeyPath out = base;
  out.insert(out.end(), more.begin(), more.end());
  return out;
}

// The calls below run under the store's lock, on the key of a handle that
// grants `rights`.

LONG ReadKey(HKEY key, REGSAM rights, const std::function<LONG(const KeyView&)>& f) {
  Store& store = Store::Instance();
  auto lock = store.Lock();
  OpenedKey k;
  if (LONG rc = store.Resolve(key, &k); rc != ERROR_SUCCESS) return rc;
  if (!Allows(k, rights)) return ERROR_ACCESS_DENIED;
  // The lock lives until this returns, so pointers into the view are good inside f but must not
  // leave it.
  return store.Read(k.where, [&](const KeyView& view) {
    if (!Store::Exists(k.where, view)) return ERROR_KEY_DELETED;
    return f(view);
  });
}

LONG ChangeKey(HKEY key, REGSAM rights,
               const std::function<LONG(Key& root, const KeyPath& path, bool& changed)>& f) {
  Store& store = Store::Instance();
  auto lock = store.Lock();
  OpenedKey k;
  if (LONG rc = store.Resolve(key, &k); rc != ERROR_SUCCESS) return rc;
  if (!Allows(k, rights)) return ERROR_ACCESS_DENIED;
  // No existence check is needed here, since Store::Change makes its own.
  return store.Change(k.where, f);
}

// A new handle on the key `rel` below `from`.
HKEY AddHandleBelow(Store& store, const OpenedKey& from, const KeyPath& rel, REGSAM sam) {
  // Copying the whole location keeps the hive and the merged flag, so a key opened below the
  // classes root stays a merged one.
  OpenedKey opened{from.where, Granted(sam)};
  opened.where.path = Append(from.where.path, rel);
  return store.AddHandle(std::move(opened));
}

}  // namespace

LONG OpenKey(HKEY parent, std::u16string_view sub, REGSAM sam, HKEY* out) {
  Store& store = Store::Instance();
  auto lock = store.Lock();
  OpenedKey from;
  if (LONG rc = store.Resolve(parent, &from); rc != ERROR_SUCCESS) return rc;
  KeyPath rel = SplitKeyPath(sub);
  LONG rc = store.Read(from.where, [&](const KeyView& view) {
    if (!Store::Exists(from.where, view)) return ERROR_KEY_DELETED;
    // An empty path opens a second handle on the same key. It skips the lookup because a root
    // counts as existing even when its view is empty.
    if (!rel.empty() && !view.Descend(rel).exists()) return ERROR_FILE_NOT_FOUND;
    return ERROR_SUCCESS;
  });
  if (rc != ERROR_SUCCESS) return rc;
  *out = AddHandleBelow(store, from, rel, sam);
  return ERROR_SUCCESS;
}

LONG CreateKey(HKEY parent, std::u16string_view sub, REGSAM sam, HKEY* out, DWORD* disposition) {
  Store& store = Store::Instance();
  auto lock = store.Lock();
  OpenedKey from;
  if (LONG rc = store.Resolve(parent, &from); rc != ERROR_SUCCESS) return rc;
  KeyPath rel = SplitKeyPath(sub);
  bool existed = false;
  LONG rc = store.Read(from.where, [&](const KeyView& view) {
    if (!Store::Exists(from.where, view)) return ERROR_KEY_DELETED;
    existed = rel.empty() || view.Descend(rel).exists();
    return ERROR_SUCCESS;
  });
  if (rc != ERROR_SUCCESS) return rc;
  // A key visible only in the user's part of the merged view is opened, not
  // copied to the machine's: later writes create what they need there.
  if (!existed) rc = store.Change(from.where, [&](Key& root, const KeyPath& path, bool& changed) {
    // `path` is already the path within the hive: for "a\b" under the classes root, `full` is
    // Software\Classes\a\b.
    KeyPath full = Append(path, rel);
    if (FindKey(root, full)) return ERROR_SUCCESS;
    // Checked only here, so opening a key that exists does not need the right to create subkeys.
    if (!Allows(from, KEY_CREATE_SUB_KEY)) return ERROR_ACCESS_DENIED;
    CreateKey(root, full);
    changed = true;
    return ERROR_SUCCESS;
  });
  if (rc != ERROR_SUCCESS) return rc;
  *out = AddHandleBelow(store, from, rel, sam);
  if (disposition) *disposition = existed ? REG_OPENED_EXISTING_KEY : REG_CREATED_NEW_KEY;
  return ERROR_SUCCESS;
}

LONG CloseKey(HKEY key) {
  Store& store = Store::Instance();
  auto lock = store.Lock();
  return store.RemoveHandle(key);
}

LONG QueryValue(HKEY key, std::u16string_view name, Value* out) {
  return ReadKey(key, KEY_QUERY_VALUE, [&](const KeyView& view) {
    // The value belongs to the tree, so it is copied out while the lock is still held.
    const Value* v = view.FindValue(name);
    if (!v) return ERROR_FILE_NOT_FOUND;
    out->name = v->name;
    out->type = v->type;
    out->data = v->data;
    return ERROR_SUCCESS;
  });
}

LONG SetValue(HKEY key, std::u16string_view name, DWORD type, std::vector<BYTE> data) {
  return ChangeKey(key, KEY_SET_VALUE, [&](Key& root, const KeyPath& path, bool& changed) {
    bool created = false;
    Key& target = CreateKey(root, path, &created);
    // SetValue must stand on the left, or a newly created key would short-circuit past it.
    // `created` counts as a change too: a merged key seen only in the user's hive is first made in
    // the machine's.
    changed = target.SetValue(name, type, std::move(data)) || created;
    return ERROR_SUCCESS;
  });
}

LONG DeleteValue(HKEY key, std::u16string_view name) {
  return ChangeKey(key, KEY_SET_VALUE, [&](Key& root, const KeyPath& path, bool& changed) {
    // For a merged key this searches the machine's hive only, so a value that comes from the
    // user's part gives ERROR_FILE_NOT_FOUND.
    Key* target = FindKey(root, path);
    if (!target || !target->DeleteValue(name)) return ERROR_FILE_NOT_FOUND;
    changed = true;
    return ERROR_SUCCESS;
  });
}

LONG DeleteKey(HKEY key, std::u16string_view sub) {
  Store& store = Store::Instance();
  auto lock = store.Lock();
  OpenedKey k;
  if (LONG rc = store.Resolve(key, &k); rc != ERROR_SUCCESS) return rc;
  KeyPath rel = SplitKeyPath(sub);
  // An empty path means the handle's own key: that needs DELETE, and a root cannot be deleted. A
  // subkey needs just one of kModifyRights.
  if (rel.empty() && (k.where.path.empty() || !Allows(k, DELETE))) return ERROR_ACCESS_DENIED;
  if (!rel.empty() && !Allows(k, kModifyRights)) return ERROR_ACCESS_DENIED;
  return store.Change(k.where, [&](Key& root, const KeyPath& path, bool& changed) {
    KeyPath full = Append(path, rel);
    Key* target = FindKey(root, full);
    if (!target) return ERROR_FILE_NOT_FOUND;
    if (!target->subkeys().empty()) return ERROR_ACCESS_DENIED;
    // Finds the parent by leaving off the last component: for A\B\C it removes C from A\B. The
    // checks above rule out an empty `full`, so the size cannot wrap, and the parent exists
    // because the target was found through it.
    FindKey(root, full, full.size() - 1)->RemoveSubkey(full.back());
    changed = true;
    return ERROR_SUCCESS;
  });
}

LONG DeleteTree(HKEY key, std::u16string_view sub) {
  KeyPath rel = SplitKeyPath(sub);
  return ChangeKey(key, kModifyRights, [&](Key& root, const KeyPath& path, bool& changed) {
    KeyPath full = Append(path, rel);
    Key* target = FindKey(root, full);
    // The target can be null here only for a merged key absent from the machine's hive; that
    // succeeds with nothing to write.
    if (rel.empty()) {
      // Only the machine's part of a merged key is ours to empty.
      if (target) changed = target->Clear();
      return ERROR_SUCCESS;
    }
    if (!target) return ERROR_FILE_NOT_FOUND;
    FindKey(root, full, full.size() - 1)->RemoveSubkey(full.back());
    changed = true;
    return ERROR_SUCCESS;
  });
}

LONG EnumKey(HKEY key, DWORD index, std::u16string* name) {
  return ReadKey(key, KEY_ENUMERATE_SUB_KEYS, [&](const KeyView& view) {
    // The list is built anew on each call, so adding or deleting subkeys during an enumeration can
    // shift the indexes.
    std::vector<std::u16string> names = view.SubkeyNames();
    if (index >= names.size()) return ERROR_NO_MORE_ITEMS;
    *name = std::move(names[index]);
    return ERROR_SUCCESS;
  });
}

LONG EnumValue(HKEY key, DWORD index, Value* out) {
  return ReadKey(key, KEY_QUERY_VALUE, [&](const KeyView& view) {
    std::vector<const Value*> values = view.Values();
    if (index >= values.size()) return ERROR_NO_MORE_ITEMS;
    *out = *values[index];
    return ERROR_SUCCESS;
  });
}

LONG QueryInfo(HKEY key, std::vector<std::u16string>* subkeys, std::vector<Value>* values) {
  // Names and values are copied under one lock, so the counts and maxima worked out from them
  // belong to the same state.
  return ReadKey(key, KEY_QUERY_VALUE, [&](const KeyView& view) {
    *subkeys = view.SubkeyNames();
    values->clear();
    for (const Value* v : view.Values()) values->push_back(*v);
    return ERROR_SUCCESS;
  });
}

LONG OverridePredefined(HKEY predefined, HKEY target) {
  Store& store = Store::Instance();
  auto lock = store.Lock();
  if (!target) return store.SetOverride(predefined, nullptr);
  // The target is resolved now and its location and access are copied, so the override outlives
  // the closing of the target handle.
  OpenedKey k;
  if (LONG rc = store.Resolve(target, &k); rc != ERROR_SUCCESS) return rc;
  return store.SetOverride(predefined, &k);
}

}  // namespace qv::registry::ops

namespace qv::registry {

void ResetForTesting() {
  Store& store = Store::Instance();
  auto lock = store.Lock();
  store.Reset();
}

}  // namespace qv::registry
