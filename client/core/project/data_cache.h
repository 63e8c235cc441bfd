#pragma once
// The data cache of a project: record texts by table and key, each stamped
// when put or last merged. Bounded by age only; the owner's cleaning pass
// removes old entries. Times are seconds since 1970, given by the caller.
// Not synchronised: the owner calls it under its project lock.
#include <unordered_map>

#include "client/core/project/cache_keys.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/types.h"

// The old record with each value that the new record also names taken from
// the new one, followed by the new record's other entries. Names compare
// without regard to case.
CBstr MergeRecordTexts(const CBstr& oldText, const CBstr& newText);

class CDataCache {
 public:
  // Stores the text, or merges it into the entry already there. True when
  // the table was new.
  bool Put(const CBstr& table, const CBstr& key, const CBstr& text, LONGLONG now);
  // Moves the entry's text out and removes the entry; 1 when the text is
  // empty (no entry, or an empty one), else 0.
  int Take(const CBstr& table, const CBstr& key, CBstr& text);
  // A copy of the entry's text, the entry kept; 1 when the text is empty
  // (no entry, or an empty one), else 0.
  int Get(const CBstr& table, const CBstr& key, CBstr& text) const;
  // With a key: removes the entry when maxAge is 0 or it is older than
  // maxAge; 0 when the key was there, else 1. With an empty key: empties
  // the table; 1.
  int Invalidate(const CBstr& table, const CBstr& key, LONGLONG maxAge, LONGLONG now);
  // Removes every entry at least maxAge old; calls removed(table, key) for
  // each.
  template <class Fn>
  void RemoveAged(LONGLONG maxAge, LONGLONG now, Fn removed);
  void Clear() { tables_.clear(); }
  std::size_t Count() const;

 private:
  struct Entry {
    CBstr text;
    LONGLONG stamp;
  };
  using Table = std::unordered_map<CBstr, Entry, cbstr_key_hash, cbstr_is_equal>;

  std::unordered_map<CBstr, Table, cbstr_key_hash, cbstr_is_equal> tables_;
};

template <class Fn>
void CDataCache::RemoveAged(LONGLONG maxAge, LONGLONG now, Fn removed) {
  for (auto& [table, entries] : tables_) {
    for (auto entry = entries.begin(); entry != entries.end();) {
      if (now - entry->second.stamp >= maxAge) {
        removed(table, entry->first);
        entry = entries.erase(entry);
      } else {
        ++entry;
      }
    }
  }
}
