#pragma once
// CComCache: a keyed cache of shared objects with a time stamp per entry.
// When the limit is on and the cache is full, inserting first evicts the
// entry stamped least recently: with touch on a successful Find renews the
// stamp (least recently used), without it the oldest insert goes.
//
// Holder is what an entry keeps and Find hands out: a RefPtr<T> for the
// object caches, a CComPtr of an interface for the list caches; copies of a
// holder share the object.
//
// Nothing is cached while the module setting EnableObjectCache is 0.
// Not synchronised: the owner calls it under its own lock.
#include <cstdint>
#include <map>
#include <unordered_map>
#include <utility>

#include "client/core/project/cache_keys.h"
#include "client/core/text/cbstr.h"
#include "client/core/module/module_settings.h"
#include "client/core/values/ref_ptr.h"
#include "platform/automation/types.h"
#include "platform/system/clock.h"

template <class Key, class T, class Holder = RefPtr<T>, class Hash = cbstr_hash, class Equal = cbstr_is_equal>
class CComCache {
 public:
  CComCache() {
    entries_.max_load_factor(1.0f);
    entries_.rehash(8);
  }
  virtual ~CComCache() = default;
  CComCache(const CComCache&) = delete;
  CComCache& operator=(const CComCache&) = delete;

  // 0 when the key is present: the holder then shares the entry's value.
  // 1 otherwise, with the holder emptied (or untouched while caching is
  // off).
  int Find(const Key& key, Holder& holder) {
    if (!Enabled()) return 1;
    holder = Holder();
    const auto found = entries_.find(key);
    if (found == entries_.end()) return 1;
    holder = found->second.value;
    if (touch_) Restamp(found->second);
    return 0;
  }

  // Stores the value under the key unless the key is present already.
  void Insert(const Key& key, const Holder& value) {
    if (!Enabled()) return;
    if (entries_.find(key) != entries_.end()) return;
    if (limit_ && entries_.size() >= capacity_ && !byStamp_.empty()) Evict();
    const auto slot = byStamp_.emplace(std::make_pair(Now(), sequence_++), key).first;
    entries_.emplace(key, Entry{value, slot});
  }

  void Remove(const Key& key) {
    if (!Enabled()) return;
    const auto found = entries_.find(key);
    if (found == entries_.end()) return;
    byStamp_.erase(found->second.slot);
    entries_.erase(found);
  }

  // Empties the cache, also while caching is off.
  void Clear() {
    entries_.clear();
    byStamp_.clear();
  }

  // Calls fn(key, holder, stamp) for every entry, oldest stamp first. fn
  // must not change the cache.
  template <class Fn>
  void ForEach(Fn fn) const {
    for (const auto& [stamp, key] : byStamp_) fn(key, entries_.find(key)->second.value, stamp.first);
  }

  void SetCapacity(std::size_t capacity) { capacity_ = capacity; }
  std::size_t Capacity() const { return capacity_; }
  void SetLimit(bool on) { limit_ = on; }
  void SetTouch(bool on) { touch_ = on; }
  std::size_t Count() const { return entries_.size(); }
  bool Contains(const Key& key) const { return entries_.find(key) != entries_.end(); }
  bool IsFull() const { return limit_ && capacity_ != 0 && entries_.size() >= capacity_; }

 protected:
  // Removes the entry with the smallest stamp for which accept(holder,
  // stamp) holds. The walk goes from the oldest stamp and stops at the
  // first match, so its cost is the number of refused entries before it,
  // not the size of the cache. False when nothing was accepted.
  template <class Accept>
  bool EvictOldestAccepted(Accept accept) {
    for (auto slot = byStamp_.begin(); slot != byStamp_.end(); ++slot) {
      const auto found = entries_.find(slot->second);
      if (!accept(found->second.value, slot->first.first)) continue;
      entries_.erase(found);
      byStamp_.erase(slot);
      return true;
    }
    return false;
  }

  static bool Enabled() { return qv::core::Settings().enableObjectCache != 0; }

 private:
  // Stamp order; entries stamped in the same second go in the order they
  // were stamped.
  using StampIndex = std::map<std::pair<LONGLONG, std::uint64_t>, Key>;

  struct Entry {
    Holder value;
    typename StampIndex::iterator slot;
  };

  // Seconds since 1970, in 64 bits so that eviction goes on after 2038.
  static LONGLONG Now() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               qv::sys::SystemClock().WallNow().time_since_epoch())
        .count();
  }

  void Restamp(Entry& entry) {
    Key key = std::move(entry.slot->second);
    byStamp_.erase(entry.slot);
    entry.slot = byStamp_.emplace(std::make_pair(Now(), sequence_++), std::move(key)).first;
  }

  void Evict() {
    const auto oldest = byStamp_.begin();
    entries_.erase(oldest->second);
    byStamp_.erase(oldest);
  }

  std::unordered_map<Key, Entry, Hash, Equal> entries_;
  StampIndex byStamp_;
  std::uint64_t sequence_ = 0;
  std::size_t capacity_ = 0;
  bool limit_ = false;
  bool touch_ = false;
};
