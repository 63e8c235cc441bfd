#pragma once
// The object cache's stamp order as a list linked through its entries, in
// a node-based map: a renewed stamp unlinks the entry from its neighbours
// and links it at the young end. Simple and slow at scale; the tests run
// the cache and this beside each other and expect the same entries and
// the same eviction order after every step.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "client/core/project/cache_keys.h"
#include "client/core/text/cbstr.h"
#include "client/core/module/module_settings.h"
#include "client/core/values/ref_ptr.h"
#include "platform/automation/types.h"
#include "platform/system/clock.h"

template <class Key, class T, class Holder = RefPtr<T>, class Hash = cbstr_key_hash, class Equal = cbstr_is_equal>
class LinkedStampOrderCache {
 public:
  LinkedStampOrderCache() {
    entries_.max_load_factor(1.0f);
    entries_.rehash(8);
  }
  virtual ~LinkedStampOrderCache() = default;
  LinkedStampOrderCache(const LinkedStampOrderCache&) = delete;
  LinkedStampOrderCache& operator=(const LinkedStampOrderCache&) = delete;

  // 0 when the key is present: the holder then shares the entry's value.
  // 1 otherwise, with the holder emptied (or untouched while caching is
  // off).
  int Find(const Key& key, Holder& holder) {
    if (!Enabled()) return 1;
    const auto found = entries_.find(key);
    if (found == entries_.end()) {
      holder = Holder();
      return 1;
    }
    Entry& entry = found->second;
    if (touch_) {
      // The renewed stamp unlinks the entry from its neighbours: their
      // memory is asked for now, so that in a cache larger than the
      // processor's caches it arrives while the holder is copied.
      __builtin_prefetch(entry.prev, 1);
      __builtin_prefetch(entry.next, 1);
    }
    holder = entry.value;
    if (touch_) Restamp(entry);
    return 0;
  }

  // Stores the value under the key unless the key is present already.
  void Insert(const Key& key, const Holder& value) {
    if (!Enabled()) return;
    if (entries_.find(key) != entries_.end()) return;
    if (AtLimit()) EvictOldest();
    Store(key, value);
  }

  void Remove(const Key& key) {
    if (!Enabled()) return;
    const auto found = entries_.find(key);
    if (found == entries_.end()) return;
    Erase(found->second);
  }

  // Empties the cache, also while caching is off.
  void Clear() {
    candidates_ = Chain();
    setAside_ = Chain();
    cursor_ = nullptr;
    entries_.clear();
  }

  // Calls fn(key, holder, stamp) for every entry, oldest stamp first. fn
  // must not change the cache.
  template <class Fn>
  void ForEach(Fn fn) const {
    std::vector<const Entry*> all;
    all.reserve(entries_.size());
    for (const Entry* e = candidates_.head; e; e = e->next) all.push_back(e);
    if (setAside_.head) {
      for (const Entry* e = setAside_.head; e; e = e->next) all.push_back(e);
      std::sort(all.begin(), all.end(), [](const Entry* a, const Entry* b) { return Before(*a, *b); });
    }
    for (const Entry* e : all) fn(*e->key, e->value, e->stamp);
  }

  void SetCapacity(std::size_t capacity) { capacity_ = capacity; }
  std::size_t Capacity() const { return capacity_; }
  void SetLimit(bool on) { limit_ = on; }
  void SetTouch(bool on) { touch_ = on; }
  std::size_t Count() const { return entries_.size(); }
  bool Contains(const Key& key) const { return entries_.find(key) != entries_.end(); }
  bool IsFull() const { return limit_ && capacity_ != 0 && entries_.size() >= capacity_; }

 protected:
  // Whether an insert of a new key has to make room first.
  bool AtLimit() const { return limit_ && !entries_.empty() && entries_.size() >= capacity_; }

  // Stores a new key without making room.
  void Store(const Key& key, const Holder& value) {
    const auto [slot, added] = entries_.try_emplace(key, value);
    if (!added) return;
    slot->second.key = &slot->first;
    Stamp(slot->second);
  }

  // Evicts the entry with the smallest stamp that preferred(holder, stamp)
  // accepts; when none is accepted, the one with the smallest stamp that
  // allowed(holder) accepts. False when nothing went.
  //
  // Entries refused are set aside (still in stamp order), so that the next
  // search does not walk them again. Whether they qualify changes behind
  // the cache's back (their holders let go, their changes are saved), so
  // every search looks at a few of them again: the oldest kRecheck, and
  // kRecheck more from a cursor that goes round all of them, so none waits
  // for long; when no candidate qualified, the cursor goes on for
  // kRecheckWithoutCandidate entries, and further until one is allowed. A
  // search therefore costs the same whatever the number of entries. The
  // price: an entry set aside that has since come to qualify, and is
  // neither among the oldest nor near the cursor, may wait a few searches,
  // and until then a younger one can go before it.
  template <class Preferred, class Allowed>
  bool EvictPreferring(Preferred preferred, Allowed allowed) {
    Entry* choice = nullptr;
    while (Entry* e = candidates_.head) {
      if (preferred(e->value, e->stamp)) {
        choice = e;
        break;
      }
      SetAside(*e);
    }
    Entry* fallback = nullptr;
    auto look = [&](Entry* e) {
      if (preferred(e->value, e->stamp)) {
        if (!choice || Before(*e, *choice)) choice = e;
      } else if (!choice && allowed(e->value) && (!fallback || Before(*e, *fallback))) {
        fallback = e;
      }
    };
    Entry* e = setAside_.head;
    for (std::size_t n = 0; e && n < kRecheck; ++n, e = e->next) look(e);
    const std::size_t budget = choice ? kRecheck : kRecheckWithoutCandidate;
    const std::size_t aside = setAside_.size;
    for (std::size_t n = 0; n < aside && (n < budget || (!choice && !fallback)); ++n) {
      if (!cursor_) cursor_ = setAside_.head;
      look(cursor_);
      cursor_ = cursor_->next;
    }
    Entry* victim = choice ? choice : fallback;
    if (!victim) return false;
    Erase(*victim);
    return true;
  }

  static bool Enabled() { return qv::core::Settings().enableObjectCache != 0; }

 private:
  static constexpr std::size_t kRecheck = 2;
  static constexpr std::size_t kRecheckWithoutCandidate = 16;

  struct Entry {
    explicit Entry(const Holder& held) : value(held) {}
    Holder value;
    LONGLONG stamp = 0;
    std::uint64_t order = 0;  // entries stamped in the same second go in the order they were stamped
    const Key* key = nullptr;
    Entry* prev = nullptr;
    Entry* next = nullptr;
    bool aside = false;
  };

  struct Chain {
    Entry* head = nullptr;
    Entry* tail = nullptr;
    std::size_t size = 0;
  };

  static bool Before(const Entry& a, const Entry& b) {
    return a.stamp != b.stamp ? a.stamp < b.stamp : a.order < b.order;
  }

  // Seconds since 1970, in 64 bits so that eviction goes on after 2038.
  static LONGLONG Now() { return qv::sys::SystemClock().WallSeconds(); }

  Chain& ChainOf(const Entry& e) { return e.aside ? setAside_ : candidates_; }

  // Links e after `after` (at the head when after is null).
  static void Link(Chain& chain, Entry& e, Entry* after) {
    e.prev = after;
    e.next = after ? after->next : chain.head;
    (e.next ? e.next->prev : chain.tail) = &e;
    (after ? after->next : chain.head) = &e;
    ++chain.size;
  }

  void Unlink(Chain& chain, Entry& e) {
    if (cursor_ == &e) cursor_ = e.next;
    (e.prev ? e.prev->next : chain.head) = e.next;
    (e.next ? e.next->prev : chain.tail) = e.prev;
    e.prev = e.next = nullptr;
    --chain.size;
  }

  // A new stamp puts the entry at the tail; only a clock set back makes
  // the search for its place walk.
  void Stamp(Entry& e) {
    e.stamp = Now();
    e.order = sequence_++;
    e.aside = false;
    Entry* after = candidates_.tail;
    while (after && Before(e, *after)) after = after->prev;
    Link(candidates_, e, after);
  }

  void Restamp(Entry& e) {
    Unlink(ChainOf(e), e);
    Stamp(e);
  }

  void SetAside(Entry& e) {
    Unlink(candidates_, e);
    e.aside = true;
    Entry* after = setAside_.tail;
    while (after && Before(e, *after)) after = after->prev;
    Link(setAside_, e, after);
  }

  void Erase(Entry& e) {
    Unlink(ChainOf(e), e);
    entries_.erase(entries_.find(*e.key));
  }

  // Only EvictPreferring sets entries aside, so for a cache that evicts
  // here alone the oldest entry is the head of the candidates.
  void EvictOldest() {
    Entry* oldest = candidates_.head;
    for (Entry* e = setAside_.head; e; e = e->next) {
      if (!oldest || Before(*e, *oldest)) oldest = e;
    }
    Erase(*oldest);
  }

  std::unordered_map<Key, Entry, Hash, Equal> entries_;
  Chain candidates_;  // stamp order
  Chain setAside_;  // entries a search refused, stamp order
  Entry* cursor_ = nullptr;  // where the next look round the set-aside entries goes on
  std::uint64_t sequence_ = 0;
  std::size_t capacity_ = 0;
  bool limit_ = false;
  bool touch_ = false;
};
