#pragma once
// The in-memory form of one hive: keys with ordered values and subkeys kept
// in case-insensitive name order.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/types.h"
#include "platform/text/case.h"

namespace qv::registry {

struct Value {
  std::u16string name;
  DWORD type = 0;
  std::vector<BYTE> data;
};

// Components of a key path below some key; never holds empty components.
using KeyPath = std::vector<std::u16string>;

// Splits at backslashes, skipping empty components, so "a\\b\\" and
// "\\a\\b" both name a\b.
KeyPath SplitKeyPath(std::u16string_view path);

class Key {
 public:
  Key() = default;
  explicit Key(std::u16string name) : name_(std::move(name)) {}
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  Key(Key&&) = default;
  Key& operator=(Key&&) = default;

  const std::u16string& name() const { return name_; }

  const std::vector<Value>& values() const { return values_; }
  const Value* FindValue(std::u16string_view name) const;
  // Replaces the data of an existing value in place (keeping its stored name
  // and position) or appends a new one. Returns whether anything changed.
  bool SetValue(std::u16string_view name, DWORD type, std::vector<BYTE> data);
  bool DeleteValue(std::u16string_view name);

  using SubkeyMap = std::map<std::u16string, std::unique_ptr<Key>, text::NoCaseLess>;
  const SubkeyMap& subkeys() const { return subkeys_; }
  Key* FindSubkey(std::u16string_view name);
  const Key* FindSubkey(std::u16string_view name) const;
  // Returns the existing subkey of that name or a new one.
  Key& AddSubkey(std::u16string_view name, bool* created = nullptr);
  bool RemoveSubkey(std::u16string_view name);

  // Empties the key of values and subkeys; returns whether it held any.
  bool Clear();

 private:
  std::u16string name_;
  std::vector<Value> values_;
  SubkeyMap subkeys_;
};

// Follows the first `count` components of the path (all when count is
// larger); null when a key on the way is missing.
Key* FindKey(Key& root, const KeyPath& path, std::size_t count = static_cast<std::size_t>(-1));
const Key* FindKey(const Key& root, const KeyPath& path, std::size_t count = static_cast<std::size_t>(-1));
// Creates every missing key along the path; *created tells whether the last
// one was new.
Key& CreateKey(Key& root, const KeyPath& path, bool* created = nullptr);

}  // namespace qv::registry
