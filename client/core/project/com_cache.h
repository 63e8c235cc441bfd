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
// Every operation but ForEach and Clear looks at a bounded number of
// entries, whatever the number of entries; only a clock set back makes a
// new stamp search for its place, and a cache that grows (also past its
// capacity, below) grows its arrays now and then, counted over many
// inserts. The entries lie in blocks of one deque, found
// through an open-addressed table that keeps a part of each key's hash
// beside the entry's place, so a lookup reads one slot and the entry.
// The stamp order is a log of stamps, oldest first: a renewed stamp writes
// its own entry and appends to the log, and the record of its old stamp is
// left behind, to be dropped when eviction reaches it or when the log is
// cleaned. Once dropped records make up half of the log it is cleaned a
// few records per operation, into a second log that takes its place when
// the first is used up. A large cache is mostly out of the processor's
// caches, so a hit touches nothing beyond its own entry.
//
// An insert into a full cache looks at a bounded number of entries for one
// to evict. When that finds none it may take yet (the stamp order's front
// is a run of records left behind, or of entries the preferring eviction
// refuses), the entry is stored all the same and the cache holds one more
// than its capacity; the next inserts go on from where the search stopped
// and evict up to two entries each, so the cache comes back to its
// capacity, having evicted the entries it would have evicted at once.
//
// Nothing is cached while the module setting EnableObjectCache is 0.
// Not synchronised: the owner calls it under its own lock.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <new>
#include <utility>
#include <vector>

#include "client/core/project/cache_keys.h"
#include "client/core/text/cbstr.h"
#include "client/core/module/module_settings.h"
#include "client/core/values/ref_ptr.h"
#include "platform/automation/types.h"
#include "platform/system/clock.h"

template <class Key, class T, class Holder = RefPtr<T>, class Hash = cbstr_key_hash, class Equal = cbstr_is_equal>
class CComCache {
 public:
  CComCache() { slots_.resize(kMinSlots); }
  virtual ~CComCache() = default;
  CComCache(const CComCache&) = delete;
  CComCache& operator=(const CComCache&) = delete;

  // 0 when the key is present: the holder then shares the entry's value.
  // 1 otherwise, with the holder emptied (or untouched while caching is
  // off).
  int Find(const Key& key, Holder& holder) {
    if (!Enabled()) return 1;
    const std::uint32_t at = Lookup(key);
    if (at == kNone) {
      holder = Holder();
      return 1;
    }
    Entry& entry = entries_[at];
    holder = entry.value;
    if (touch_) {
      // Without memory for the new stamp's record the hit keeps its old
      // stamp: a hit never fails.
      try {
        Stamp(at);
      } catch (const std::bad_alloc&) {
      }
    }
    return 0;
  }

  // Stores the value under the key unless the key is present already.
  void Insert(const Key& key, const Holder& value) {
    if (!Enabled()) return;
    if (Lookup(key) != kNone) return;
    for (int n = 0; n < kEvictionsPerInsert && AtLimit(); ++n) {
      if (!EvictOldest()) break;
    }
    Store(key, value);
  }

  void Remove(const Key& key) {
    if (!Enabled()) return;
    const std::uint32_t at = Lookup(key);
    if (at != kNone) Erase(at);
  }

  // Removes the key's entry and hands its value to `taken`: a caller that
  // holds locks lets it go once they are let go, as the last reference may
  // run an object's destructor, which takes locks of its own.
  void Remove(const Key& key, Holder& taken) {
    if (!Enabled()) return;
    const std::uint32_t at = Lookup(key);
    if (at != kNone) Erase(at, &taken);
  }

  // Empties the cache, also while caching is off, and gives its memory
  // back.
  //
  // What the empty cache needs is made first, so that running out of
  // memory leaves the cache as it was; the values are let go once the
  // cache is empty, as the last reference may run an object's destructor.
  void Clear() {
    std::vector<Slot> slots(kMinSlots);
    std::deque<Record> log;
    std::deque<Record> cleaned;
    std::deque<Entry> entries;
    std::vector<std::uint32_t> free;
    setAside_ = Chain();
    cursor_ = kNone;
    liveRecords_ = 0;
    slots.swap(slots_);
    log.swap(log_);
    cleaned.swap(cleaned_);
    cleaning_ = false;
    free.swap(free_);
    entries.swap(entries_);
  }

  // Calls fn(key, holder, stamp) for every entry, oldest stamp first. fn
  // must not change the cache.
  template <class Fn>
  void ForEach(Fn fn) const {
    std::vector<const Entry*> all;
    all.reserve(Count());
    for (const std::deque<Record>* log : {&cleaned_, &log_}) {
      for (const Record& r : *log) {
        if (IsLive(r)) all.push_back(&entries_[r.entry]);
      }
    }
    if (setAside_.head != kNone) {
      for (std::uint32_t e = setAside_.head; e != kNone; e = entries_[e].next) all.push_back(&entries_[e]);
      std::sort(all.begin(), all.end(), [](const Entry* a, const Entry* b) { return Before(*a, *b); });
    }
    for (const Entry* e : all) fn(e->key, e->value, e->stamp);
  }

  void SetCapacity(std::size_t capacity) { capacity_ = capacity; }
  std::size_t Capacity() const { return capacity_; }
  void SetLimit(bool on) { limit_ = on; }
  void SetTouch(bool on) { touch_ = on; }
  std::size_t Count() const { return entries_.size() - free_.size(); }
  bool Contains(const Key& key) const { return Lookup(key) != kNone; }
  bool IsFull() const { return limit_ && capacity_ != 0 && Count() >= capacity_; }

 protected:
  // Whether an insert of a new key has to make room first.
  bool AtLimit() const { return limit_ && Count() != 0 && Count() >= capacity_; }

  // Stores a new key without making room.
  void Store(const Key& key, const Holder& value) {
    const std::uint64_t h = Hash()(key);
    if (SlotFor(key, h) != nullptr) return;
    if ((Count() + 1) * 4 > slots_.size() * 3) Grow();
    // Every step that may run out of memory comes before the entry is
    // placed, and a failed one takes back what went before it.
    const bool reused = !free_.empty();
    std::uint32_t at;
    if (reused) {
      at = free_.back();
    } else {
      // An erased entry's place then always fits in free_.
      if (free_.capacity() <= entries_.size()) free_.reserve(std::max<std::size_t>(16, 2 * entries_.size()));
      at = static_cast<std::uint32_t>(entries_.size());
      entries_.emplace_back(key, value);
    }
    // A reused entry keeps an empty holder, put back when the store fails
    // (making an empty holder may itself need memory).
    const Holder empty(entries_[at].value);
    try {
      if (reused) {
        entries_[at].key = key;
        entries_[at].value = value;
      }
      Stamp(at);
    } catch (...) {
      if (reused) {
        entries_[at].key = Key();
        entries_[at].value = empty;
      } else {
        entries_.pop_back();
      }
      throw;
    }
    if (reused) free_.pop_back();
    Place(Slot{static_cast<std::uint32_t>(h), at + 1});
  }

  // How many entries an insert into a full cache may evict: one makes its
  // room, a second takes the cache back towards its capacity after an
  // insert that found nothing to evict yet.
  static constexpr int kEvictionsPerInsert = 2;

  // Evicts the entry with the smallest stamp that preferred(holder, stamp)
  // accepts; when none is accepted, the one with the smallest stamp that
  // allowed(holder) accepts. False when nothing went: nothing qualified, or
  // the search stopped before it could tell which entry qualifies first.
  //
  // The search goes along the stamp order from its oldest candidate for at
  // most kSearch records. Entries refused are set aside (still in stamp
  // order), so that the next search does not walk them again; when the
  // search stops with candidates left, the next one goes on from there.
  // Whether entries set aside qualify changes behind the cache's back
  // (their holders let go, their changes are saved), so every search looks
  // at a few of them again: the oldest kRecheck, and kRecheck more from a
  // cursor that goes round all of them, so none waits for long; when no
  // candidate qualified, the cursor goes on for kRecheckWithoutCandidate
  // entries, and up to kRecheckLimit until one is allowed. One set aside
  // goes before the candidates left only when it is older than all of
  // them, and the allowed one only once no candidate is left: as none is
  // then preferred. The price of looking again at a few only: an entry set
  // aside that has since come to qualify, and is neither among the oldest
  // nor near the cursor, may wait a few searches, and until then a younger
  // one can go before it.
  template <class Preferred, class Allowed>
  bool EvictPreferring(Preferred preferred, Allowed allowed) {
    bool found = false;
    for (std::size_t n = 0; n < kSearch && !found; ++n) {
      const Record* front = Front();
      if (front == nullptr) break;
      if (IsLive(*front)) {
        const std::uint32_t e = front->entry;
        found = preferred(entries_[e].value, entries_[e].stamp);
        if (found) break;
        SetAside(e);
      }
      PopFront();
    }
    // When the search stopped with candidates left, the front record (live
    // or left behind) stands before all of them.
    std::uint32_t choice = kNone;
    bool candidatesLeft = false;
    Record firstLeft{};
    if (found) {
      choice = Front()->entry;
    } else if (const Record* front = Front()) {
      candidatesLeft = true;
      firstLeft = *front;
    }
    std::uint32_t fallback = kNone;
    auto look = [&](std::uint32_t at) {
      const Entry& e = entries_[at];
      if (preferred(e.value, e.stamp)) {
        if ((choice == kNone || Before(e, entries_[choice])) && (!candidatesLeft || Before(e, firstLeft))) {
          choice = at;
        }
      } else if (choice == kNone && !candidatesLeft && allowed(e.value) &&
                 (fallback == kNone || Before(e, entries_[fallback]))) {
        fallback = at;
      }
    };
    std::uint32_t e = setAside_.head;
    for (std::size_t n = 0; e != kNone && n < kRecheck; ++n, e = entries_[e].next) look(e);
    const std::size_t budget = choice != kNone ? kRecheck : kRecheckWithoutCandidate;
    const std::size_t aside = setAside_.size;
    for (std::size_t n = 0; n < aside && (n < budget || (choice == kNone && fallback == kNone && !candidatesLeft &&
                                                         n < kRecheckLimit));
         ++n) {
      if (cursor_ == kNone) cursor_ = setAside_.head;
      look(cursor_);
      cursor_ = entries_[cursor_].next;
    }
    const std::uint32_t victim = choice != kNone ? choice : fallback;
    if (victim == kNone) return false;
    Erase(victim);
    return true;
  }

  static bool Enabled() { return qv::core::Settings().enableObjectCache != 0; }

 private:
  // Records of the stamp order an eviction looks at, at most.
  static constexpr std::size_t kSearch = 32;
  static constexpr std::size_t kRecheck = 2;
  static constexpr std::size_t kRecheckWithoutCandidate = 16;
  static constexpr std::size_t kRecheckLimit = 64;
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};
  static constexpr std::size_t kMinSlots = 8;
  // The log is cleaned once it holds this many records beyond twice the
  // live ones, so cleaning costs a constant share of the stamps renewed.
  static constexpr std::size_t kLogSlack = 64;
  // Records cleaned per stamp or erasure while the log is cleaned: more
  // than the one a stamp adds, so cleaning ends.
  static constexpr std::size_t kCleanStep = 4;
  // No stamp is ever given this order: a free entry has it.
  static constexpr std::uint64_t kFreeOrder = ~std::uint64_t{0};

  struct Entry {
    Entry(const Key& k, const Holder& held) : key(k), value(held) {}
    Key key;
    Holder value;
    LONGLONG stamp = 0;
    std::uint64_t order = kFreeOrder;  // entries stamped in the same second go in the order they were stamped
    std::uint32_t prev = kNone;  // the set-aside chain
    std::uint32_t next = kNone;
    bool aside = false;
  };

  // A stamp given to an entry. It stands for the entry in the stamp order
  // while the entry still has that stamp and is not set aside.
  struct Record {
    LONGLONG stamp;
    std::uint64_t order;
    std::uint32_t entry;
  };

  // A place in the table: the low 32 bits of the key's hash, and the
  // entry's position + 1 (0: free).
  struct Slot {
    std::uint32_t hash = 0;
    std::uint32_t entry = 0;
  };

  struct Chain {
    std::uint32_t head = kNone;
    std::uint32_t tail = kNone;
    std::size_t size = 0;
  };

  static bool Before(const Entry& a, const Entry& b) {
    return a.stamp != b.stamp ? a.stamp < b.stamp : a.order < b.order;
  }
  static bool Before(const Record& a, const Record& b) {
    return a.stamp != b.stamp ? a.stamp < b.stamp : a.order < b.order;
  }
  static bool Before(const Entry& a, const Record& b) {
    return a.stamp != b.stamp ? a.stamp < b.stamp : a.order < b.order;
  }

  // Seconds since 1970, in 64 bits so that eviction goes on after 2038.
  static LONGLONG Now() { return qv::sys::SystemClock().WallSeconds(); }

  bool IsLive(const Record& r) const {
    const Entry& e = entries_[r.entry];
    return e.order == r.order && !e.aside;
  }

  // ---- the table ---------------------------------------------------------

  std::size_t Mask() const { return slots_.size() - 1; }

  const Slot* SlotFor(const Key& key, std::uint64_t h) const {
    const auto low = static_cast<std::uint32_t>(h);
    for (std::size_t i = low & Mask();; i = (i + 1) & Mask()) {
      const Slot& slot = slots_[i];
      if (slot.entry == 0) return nullptr;
      if (slot.hash == low && Equal()(entries_[slot.entry - 1].key, key)) return &slot;
    }
  }

  std::uint32_t Lookup(const Key& key) const {
    const Slot* slot = SlotFor(key, Hash()(key));
    return slot ? slot->entry - 1 : kNone;
  }

  void Place(Slot slot) {
    std::size_t i = slot.hash & Mask();
    while (slots_[i].entry != 0) i = (i + 1) & Mask();
    slots_[i] = slot;
  }

  void Grow() {
    std::vector<Slot> old(slots_.size() * 2);
    old.swap(slots_);
    for (const Slot& slot : old) {
      if (slot.entry != 0) Place(slot);
    }
  }

  // Takes the entry's slot out, moving later slots of the same run back
  // into the gap, so that lookups never need markers of removed keys.
  void Unplace(std::uint32_t at) {
    const std::uint64_t h = Hash()(entries_[at].key);
    std::size_t gap = static_cast<std::uint32_t>(h) & Mask();
    while (slots_[gap].entry != at + 1) gap = (gap + 1) & Mask();
    for (std::size_t i = (gap + 1) & Mask(); slots_[i].entry != 0; i = (i + 1) & Mask()) {
      const std::size_t home = slots_[i].hash & Mask();
      // The slot may move into the gap when its home is not after the gap
      // (cyclically, between the gap and the slot itself).
      if (((i - home) & Mask()) >= ((i - gap) & Mask())) {
        slots_[gap] = slots_[i];
        gap = i;
      }
    }
    slots_[gap] = Slot();
  }

  // ---- the stamp order ---------------------------------------------------

  // The oldest record of the stamp order (live or left behind); null when
  // there is none. While the log is cleaned the records cleaned come first.
  const Record* Front() const {
    if (!cleaned_.empty()) return &cleaned_.front();
    return log_.empty() ? nullptr : &log_.front();
  }

  void PopFront() {
    if (!cleaned_.empty()) {
      cleaned_.pop_front();
    } else {
      log_.pop_front();
      if (cleaning_ && log_.empty()) EndCleaning();
    }
  }

  const Record* Back() const {
    if (!log_.empty()) return &log_.back();
    return cleaned_.empty() ? nullptr : &cleaned_.back();
  }

  std::size_t LogSize() const { return log_.size() + cleaned_.size(); }

  // Gives a new entry its stamp, or renews an entry's stamp. A new stamp
  // goes to the end of the log; only a clock set back makes the search for
  // its place walk (and a cleaning under way end first). The record goes in
  // first: when there is no memory for it, the entry keeps the stamp it
  // had.
  void Stamp(std::uint32_t at) {
    const Record record{Now(), sequence_, at};
    const Record* back = Back();
    if (back == nullptr || !Before(record, *back)) {
      log_.push_back(record);
    } else {
      while (cleaning_) CleanSome(log_.size());
      auto place = log_.end();
      while (place != log_.begin() && Before(record, *(place - 1))) --place;
      log_.insert(place, record);
    }
    ++sequence_;
    Entry& e = entries_[at];
    if (e.aside) {
      Unlink(at);
    } else if (e.order != kFreeOrder) {
      --liveRecords_;  // its old record is left behind
    }
    e.stamp = record.stamp;
    e.order = record.order;
    ++liveRecords_;
    Tidy();
  }

  // Starts cleaning the log when records left behind make up half of it,
  // and goes on with a cleaning under way. Never throws: without memory
  // the cleaning waits for the next call.
  void Tidy() {
    if (!cleaning_ && LogSize() > 2 * liveRecords_ + kLogSlack) cleaning_ = true;
    if (cleaning_) {
      try {
        CleanSome(kCleanStep);
      } catch (const std::bad_alloc&) {
      }
    }
  }

  // Moves up to n records from the front of the log to the cleaned log,
  // dropping those left behind; once the log is used up, the cleaned one
  // takes its place.
  void CleanSome(std::size_t n) {
    for (std::size_t i = 0; i < n && !log_.empty(); ++i) {
      if (IsLive(log_.front())) cleaned_.push_back(log_.front());
      log_.pop_front();
    }
    if (log_.empty()) EndCleaning();
  }

  void EndCleaning() {
    log_.swap(cleaned_);
    cleaning_ = false;
  }

  // Links the entry after `after` in the set-aside chain (at its head when
  // after is kNone).
  void Link(std::uint32_t at, std::uint32_t after) {
    Entry& e = entries_[at];
    e.prev = after;
    e.next = after != kNone ? entries_[after].next : setAside_.head;
    (e.next != kNone ? entries_[e.next].prev : setAside_.tail) = at;
    (after != kNone ? entries_[after].next : setAside_.head) = at;
    ++setAside_.size;
  }

  void Unlink(std::uint32_t at) {
    Entry& e = entries_[at];
    if (cursor_ == at) cursor_ = e.next;
    (e.prev != kNone ? entries_[e.prev].next : setAside_.head) = e.next;
    (e.next != kNone ? entries_[e.next].prev : setAside_.tail) = e.prev;
    e.prev = e.next = kNone;
    e.aside = false;
    --setAside_.size;
  }

  // Moves a candidate into the set-aside chain; its record is left behind.
  void SetAside(std::uint32_t at) {
    Entry& e = entries_[at];
    e.aside = true;
    --liveRecords_;
    std::uint32_t after = setAside_.tail;
    while (after != kNone && Before(e, entries_[after])) after = entries_[after].prev;
    Link(at, after);
  }

  void Erase(std::uint32_t at, Holder* taken = nullptr) {
    // Made before anything changes: an empty holder may need memory.
    Holder gone;
    Entry& e = entries_[at];
    if (e.aside) {
      Unlink(at);
    } else {
      --liveRecords_;
    }
    Unplace(at);
    e.order = kFreeOrder;
    // The value is let go once the cache is in order again: the last
    // reference may run an object's destructor.
    using std::swap;
    swap(gone, e.value);
    e.key = Key();
    free_.push_back(at);  // never grows: Store keeps room for every entry
    Tidy();
    if (taken) swap(*taken, gone);
  }

  // Evicts the entry with the smallest stamp, set aside or not; false when
  // the first kSearch records of the stamp order were all left behind.
  bool EvictOldest() {
    std::uint32_t oldest = kNone;
    for (std::size_t n = 0; n < kSearch && oldest == kNone; ++n) {
      const Record* front = Front();
      if (front == nullptr) break;
      if (IsLive(*front)) {
        oldest = front->entry;
      } else {
        PopFront();
      }
    }
    // Set aside entries are in stamp order: the oldest is their head. With
    // candidates left unread it goes only when older than all of them.
    const std::uint32_t aside = setAside_.head;
    const Record* front = Front();
    if (aside != kNone && (oldest != kNone ? Before(entries_[aside], entries_[oldest])
                                           : front == nullptr || Before(entries_[aside], *front))) {
      oldest = aside;
    }
    if (oldest == kNone) return false;
    Erase(oldest);
    return true;
  }

  // Free ones are listed in free_. A deque: the cache grows by blocks, so
  // that no insert moves every entry into a new array (a cache of unsaved
  // entities grows past its capacity for as long as nothing may go).
  std::deque<Entry> entries_;
  std::vector<std::uint32_t> free_;
  std::vector<Slot> slots_;  // a power of two, at most three quarters used
  std::deque<Record> log_;  // candidates' stamps in stamp order, with records left behind
  std::deque<Record> cleaned_;  // while the log is cleaned, the records cleaned so far: they come before log_
  bool cleaning_ = false;
  std::size_t liveRecords_ = 0;  // the candidates
  Chain setAside_;  // entries a search refused, stamp order
  std::uint32_t cursor_ = kNone;  // where the next look round the set-aside entries goes on
  std::uint64_t sequence_ = 0;
  std::size_t capacity_ = 0;
  bool limit_ = false;
  bool touch_ = false;
};
