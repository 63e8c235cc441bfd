#pragma once
// The object cache of one table: entity objects by key text, bounded per
// table. Eviction prefers an entity nobody else holds and that has no
// unsaved change; when there is none, the oldest entity without unsaved
// changes goes even though someone else holds it (the holder keeps it). An
// entity with unsaved changes is never evicted: when nothing else is left,
// the cache holds more than its capacity until the changes are saved or
// the entries removed. An insert looks at a bounded number of entries
// (CComCache::EvictPreferring), so it costs the same however many are held.
#include <optional>

#include "client/core/text/cbstr.h"
#include "client/core/project/com_cache.h"
#include "client/core/values/ref_ptr.h"

// Entries at or beyond this stamp are never chosen by the preferred
// eviction (the fallback still takes them).
inline constexpr LONGLONG kDispCacheStampBound = 0x7FFFFFFF;

// Settings of a new table's cache: capacity with the limit and touch flags
// on; nothing for a table whose cache is unbounded with both flags off.
std::optional<ULONG> ObjectCacheCapacity(const CBstr& table);

// Entity must answer IsAnyFieldModified().
template <class Entity>
class CDispCacheOf : public CComCache<CBstr, Entity, RefPtr<Entity>> {
  using Base = CComCache<CBstr, Entity, RefPtr<Entity>>;

 public:
  static bool IsUnsaved(const RefPtr<Entity>& entity) { return entity && entity->IsAnyFieldModified(); }

  // True when the cache alone holds the entity and it has no unsaved change:
  // only such an entity may be cleaned, and it is the one eviction prefers.
  static bool IsFree(const RefPtr<Entity>& entity) { return entity.UseCount() <= 1 && !IsUnsaved(entity); }

  void Insert(const CBstr& key, const RefPtr<Entity>& entity) {
    // A key already present keeps its entry, so nothing needs to make room.
    if (!Base::Enabled() || Base::Contains(key)) return;
    // Two may go: a cache that grew past its capacity (everything in it was
    // unsaved, or an earlier search stopped before it found what to evict)
    // shrinks back by one with every insert.
    for (int n = 0; n < Base::kEvictionsPerInsert && Base::AtLimit(); ++n) {
      if (!Base::EvictPreferring(
              [](const RefPtr<Entity>& held, LONGLONG stamp) { return stamp < kDispCacheStampBound && IsFree(held); },
              [](const RefPtr<Entity>& held) { return !IsUnsaved(held); })) {
        break;
      }
    }
    Base::Store(key, entity);
  }
};
