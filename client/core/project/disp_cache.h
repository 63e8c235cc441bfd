#pragma once
// The object cache of one table: entity objects by key text, bounded per
// table. Eviction prefers an entity nobody else holds and that has no
// unsaved change, so work in progress is not thrown away while there is
// anything else to drop.
#include <optional>

#include "client/core/text/cbstr.h"
#include "client/core/project/com_cache.h"
#include "client/core/values/ref_ptr.h"

// Entries at or beyond this stamp are never chosen by the preferred
// eviction (the base's eviction still applies when nothing else qualifies).
inline constexpr LONGLONG kDispCacheStampBound = 0x7FFFFFFF;

// Settings of a new table's cache: capacity with the limit and touch flags
// on; nothing for a table whose cache is unbounded with both flags off.
std::optional<ULONG> ObjectCacheCapacity(const CBstr& table);

// Entity must answer IsAnyFieldModified().
template <class Entity>
class CDispCacheOf : public CComCache<CBstr, Entity, RefPtr<Entity>> {
  using Base = CComCache<CBstr, Entity, RefPtr<Entity>>;

 public:
  // True when the cache alone holds the entity and it has no unsaved change:
  // only such an entity may be evicted or cleaned.
  static bool IsFree(const RefPtr<Entity>& entity) {
    return entity.UseCount() <= 1 && !(entity && entity->IsAnyFieldModified());
  }

  void Insert(const CBstr& key, const RefPtr<Entity>& entity) {
    // A key already present keeps its entry, so nothing needs to make room.
    if (Base::Enabled() && Base::IsFull() && !Base::Contains(key)) {
      Base::EvictOldestAccepted([](const RefPtr<Entity>& held, LONGLONG stamp) {
        return stamp < kDispCacheStampBound && IsFree(held);
      });
    }
    Base::Insert(key, entity);
  }
};
