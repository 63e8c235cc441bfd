#pragma once
// A name=value cache of the flat API: names compared without regard to
// case (ASCII letters, as the host's names are), hashed, and each entry
// remembering when it was stored, so that "the first entry whose value
// is ..." is the one stored first. A cache exists from its first use
// (Create) until it is dropped; storing into a cache that does not exist
// is for the caller to decide.
//
// Each cache has its own leaf lock, so the thread-safe exports may share
// one with the host's thread; nothing is called while it is held.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/locks/ranked.h"

namespace qv::flatapi {

class NameValueCache {
 public:
  explicit NameValueCache(const char* name) : lock_(qv::locks::Rank::kLeaf, name) {}
  NameValueCache(const NameValueCache&) = delete;
  NameValueCache& operator=(const NameValueCache&) = delete;

  // Makes the cache exist (empty) when it does not.
  void Create();
  bool Exists() const;
  // Empties the cache and makes it not exist.
  void Drop();
  // Empties it; it goes on existing.
  void Clear();

  // The value stored under the name; nothing when none (or no cache).
  std::optional<std::string> Find(std::string_view name) const;
  // Stores or replaces; a cache that does not exist is made first.
  void Store(std::string_view name, std::string value);
  // Takes out the entry of that name, when there is one.
  void Erase(std::string_view name);
  // Takes out every entry whose value passes `matches`.
  void EraseWhere(const std::function<bool(const std::string&)>& matches);
  // The name of the entry stored first whose value passes `matches`.
  std::optional<std::string> FirstNameWhere(const std::function<bool(const std::string&)>& matches) const;
  std::size_t Count() const;
  // Every entry (name as first given, value), in the order they were stored.
  std::vector<std::pair<std::string, std::string>> Entries() const;

 private:
  struct Entry {
    std::string name;  // as first given
    std::string value;
    unsigned long long stored = 0;
  };
  static std::string Key(std::string_view name);

  mutable qv::locks::Mutex lock_;
  bool exists_ = false;
  unsigned long long next_ = 0;
  std::unordered_map<std::string, Entry> entries_;
};

}  // namespace qv::flatapi
