#pragma once
// A key as a reader sees it: one key of a hive, or, in the merged classes
// view, the user's key laid over the machine's (either may be missing).
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/key_tree.h"

namespace qv::registry {

struct KeyView {
  const Key* primary = nullptr;    // the hive's key, or the user's classes key
  const Key* secondary = nullptr;  // the machine's classes key (merged view only)

  bool exists() const { return primary || secondary; }
  KeyView Descend(const KeyPath& path) const;
  // The user's value wins over the machine's.
  const Value* FindValue(std::u16string_view name) const;
  // Names in case-insensitive order; a name in both keeps the user's case.
  std::vector<std::u16string> SubkeyNames() const;
  // The user's values in their order, then the machine's values the user
  // does not have.
  std::vector<const Value*> Values() const;
};

}  // namespace qv::registry
