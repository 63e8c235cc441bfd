/*
 * Answers reads over one or two keys, the primary hiding same-named values of the secondary; the
 * Value pointers handed out point into those keys and last no longer than their values.
 */
#include "platform/registry/key_view.h"

#include <set>

namespace qv::registry {

KeyView KeyView::Descend(const KeyPath& path) const {
  return KeyView{primary ? FindKey(*primary, path) : nullptr, secondary ? FindKey(*secondary, path) : nullptr};
}

const Value* KeyView::FindValue(std::u16string_view name) const {
  if (primary)
    if (const Value* v = primary->FindValue(name)) return v;
  return secondary ? secondary->FindValue(name) : nullptr;
}

std::vector<std::u16string> KeyView::SubkeyNames() const {
  // With one key its map is already in order; with neither the list is empty.
  if (!secondary || !primary) {
    std::vector<std::u16string> names;
    if (const Key* only = primary ? primary : secondary)
      for (const auto& [name, key] : only->subkeys()) names.push_back(key->name());
    return names;
  }
  std::set<std::u16string, text::NoCaseLess> merged;
  // The primary goes in first because a set keeps the earlier of two equal names: "Foo" then "FOO"
  // leaves "Foo".
  for (const auto& [name, key] : primary->subkeys()) merged.insert(key->name());
  for (const auto& [name, key] : secondary->subkeys()) merged.insert(key->name());
  return {merged.begin(), merged.end()};
}

std::vector<const Value*> KeyView::Values() const {
  std::vector<const Value*> list;
  if (primary)
    for (const Value& v : primary->values()) list.push_back(&v);
  if (secondary)
    for (const Value& v : secondary->values())
      if (!primary || !primary->FindValue(v.name)) list.push_back(&v);
  return list;
}

}  // namespace qv::registry
