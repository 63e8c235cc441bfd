/*
 * Stores strings under case-folded names in a hash map guarded by one lock. The predicate methods
 * copy what they need, run the caller's function unlocked, and EraseWhere then locks again to
 * remove the chosen keys. A number given to an entry when it is first stored supplies the order
 * that the hash map lacks.
 */
#include "flatapi/caches/name_value_cache.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace qv::flatapi {

std::string NameValueCache::Key(std::string_view name) {
  std::string key(name);
  for (char& c : key) {
    // Only A to Z change, so 'Q' becomes 'q' while bytes outside ASCII stay as they are, whatever
    // the locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return key;
}

void NameValueCache::Create() {
  const std::lock_guard guard(lock_);
  exists_ = true;
}

bool NameValueCache::Exists() const {
  const std::lock_guard guard(lock_);
  return exists_;
}

void NameValueCache::Drop() {
  std::unordered_map<std::string, Entry> gone;
  {
    const std::lock_guard guard(lock_);
    // The swap keeps the lock short: the old strings are freed when `gone` ends, after the guard's
    // block.
    gone.swap(entries_);
    exists_ = false;
  }
}

void NameValueCache::Clear() {
  // Declared before the guard so that it is destroyed after it, and the strings are freed with the
  // lock released.
  std::unordered_map<std::string, Entry> gone;
  const std::lock_guard guard(lock_);
  gone.swap(entries_);
}

std::optional<std::string> NameValueCache::Find(std::string_view name) const {
  const std::string key = Key(name);
  const std::lock_guard guard(lock_);
  const auto found = entries_.find(key);
  if (found == entries_.end()) return std::nullopt;
  return found->second.value;
}

void NameValueCache::Store(std::string_view name, std::string value) {
  std::string key = Key(name);
  const std::lock_guard guard(lock_);
  exists_ = true;
  const auto [at, made] = entries_.try_emplace(std::move(key));
  // Only a new key gets a name and a number. Storing "Bug" and then "BUG" leaves one entry, named
  // "Bug" and in its old place, with the second value.
  if (made) {
    at->second.name = std::string(name);
    at->second.stored = next_++;
  }
  at->second.value = std::move(value);
}

void NameValueCache::Erase(std::string_view name) {
  const std::string key = Key(name);
  const std::lock_guard guard(lock_);
  entries_.erase(key);
}

void NameValueCache::EraseWhere(const std::function<bool(const std::string&)>& matches) {
  // `matches` is asked with the lock let go, as everywhere in this cache.
  std::vector<std::pair<std::string, std::string>> copy;
  {
    const std::lock_guard guard(lock_);
    copy.reserve(entries_.size());
    for (const auto& [key, entry] : entries_) copy.emplace_back(key, entry.value);
  }
  std::vector<std::string> gone;
  for (const auto& [key, value] : copy) {
    if (matches(value)) gone.push_back(key);
  }
  const std::lock_guard guard(lock_);
  for (const std::string& key : gone) entries_.erase(key);
}

std::optional<std::string> NameValueCache::FirstNameWhere(
    const std::function<bool(const std::string&)>& matches) const {
  std::vector<Entry> copy;
  {
    const std::lock_guard guard(lock_);
    copy.reserve(entries_.size());
    for (const auto& [key, entry] : entries_) copy.push_back(entry);
  }
  const Entry* first = nullptr;
  for (const Entry& entry : copy) {
    // Age is compared first, so `matches` is not called for entries stored later than the best one
    // so far.
    if ((!first || entry.stored < first->stored) && matches(entry.value)) first = &entry;
  }
  if (!first) return std::nullopt;
  return first->name;
}

std::size_t NameValueCache::Count() const {
  const std::lock_guard guard(lock_);
  return entries_.size();
}

std::vector<std::pair<std::string, std::string>> NameValueCache::Entries() const {
  // These point into the map, so sorting and copying both finish before the lock goes.
  std::vector<const Entry*> stored;
  std::vector<std::pair<std::string, std::string>> entries;
  const std::lock_guard guard(lock_);
  stored.reserve(entries_.size());
  for (const auto& [key, entry] : entries_) stored.push_back(&entry);
  std::sort(stored.begin(), stored.end(), [](const Entry* a, const Entry* b) { return a->stored < b->stored; });
  entries.reserve(stored.size());
  for (const Entry* entry : stored) entries.emplace_back(entry->name, entry->value);
  return entries;
}

}  // namespace qv::flatapi
