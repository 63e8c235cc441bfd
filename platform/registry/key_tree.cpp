/*
 * Splits paths into components and walks or grows a tree of keys along them, each key owning its
 * subkeys. Values sit in a vector searched one by one, which keeps the order they were first set.
 * Subkeys sit in a map whose comparer ignores case. Value pointers hold only until that key's
 * values change, while a subkey stays at its address until it or a key above it is removed.
 */
#include "platform/registry/key_tree.h"

#include <algorithm>

namespace qv::registry {

KeyPath SplitKeyPath(std::u16string_view path) {
  KeyPath parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    if (end > start) parts.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

const Value* Key::FindValue(std::u16string_view name) const {
  auto it = std::find_if(values_.begin(), values_.end(),
                         [&](const Value& v) { return text::EqualsNoCase(v.name, name); });
  return it == values_.end() ? nullptr : &*it;
}

bool Key::SetValue(std::u16string_view name, DWORD type, std::vector<BYTE> data) {
  for (Value& v : values_) {
    if (!text::EqualsNoCase(v.name, name)) continue;
    // The same type and bytes report no change; a new type alone counts as one.
    if (v.type == type && v.data == data) return false;
    v.type = type;
    v.data = std::move(data);
    return true;
  }
  values_.push_back(Value{std::u16string(name), type, std::move(data)});
  return true;
}

bool Key::DeleteValue(std::u16string_view name) {
  auto it = std::find_if(values_.begin(), values_.end(),
                         [&](const Value& v) { return text::EqualsNoCase(v.name, name); });
  if (it == values_.end()) return false;
  values_.erase(it);
  return true;
}

Key* Key::FindSubkey(std::u16string_view name) {
  auto it = subkeys_.find(name);
  return it == subkeys_.end() ? nullptr : it->second.get();
}

const Key* Key::FindSubkey(std::u16string_view name) const {
  auto it = subkeys_.find(name);
  return it == subkeys_.end() ? nullptr : it->second.get();
}

Key& Key::AddSubkey(std::u16string_view name, bool* created) {
  auto it = subkeys_.find(name);
  if (created) *created = it == subkeys_.end();
  if (it != subkeys_.end()) return *it->second;
  std::u16string stored(name);
  auto node = std::make_unique<Key>(stored);
  // Taken before the node moves into the map; the Key itself stays put on the heap.
  Key& ref = *node;
  subkeys_.emplace(std::move(stored), std::move(node));
  return ref;
}

bool Key::RemoveSubkey(std::u16string_view name) {
  auto it = subkeys_.find(name);
  if (it == subkeys_.end()) return false;
  subkeys_.erase(it);
  return true;
}

bool Key::Clear() {
  bool had = !values_.empty() || !subkeys_.empty();
  values_.clear();
  subkeys_.clear();
  return had;
}

Key* FindKey(Key& root, const KeyPath& path, std::size_t count) {
  Key* k = &root;
  count = std::min(count, path.size());
  for (std::size_t i = 0; i < count && k; ++i) k = k->FindSubkey(path[i]);
  return k;
}

const Key* FindKey(const Key& root, const KeyPath& path, std::size_t count) {
  return FindKey(const_cast<Key&>(root), path, count);
}

Key& CreateKey(Key& root, const KeyPath& path, bool* created) {
  Key* k = &root;
  // Each step overwrites this, so the last component decides; an empty path leaves it false.
  bool last = false;
  for (const auto& part : path) k = &k->AddSubkey(part, &last);
  if (created) *created = last;
  return *k;
}

}  // namespace qv::registry
