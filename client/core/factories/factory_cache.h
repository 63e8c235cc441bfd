#pragma once
// The factories a session keeps: one slot per kept factory class, and the
// generic factories by entity type GUID. Released as a whole when the
// project changes, so a factory never outlives the project it is bound to
// inside the cache (callers may still hold theirs).
//
// Entity and factory code asks for factories from any thread, so the cache
// has a lock of its own. It is a leaf: held only while a slot is read or
// written. A factory is made, bound and released outside it, since that
// runs the factory's own code (its lock, the project map and store, the
// server), which may ask the cache again. Two threads that miss the same
// slot both make a factory; the first one kept is the one every caller
// gets, and the other is let go unused (binding registers nothing that
// outlives the factory).
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "platform/automation/dispatch.h"
#include "platform/locks/ranked.h"
#include "platform/automation/guid.h"
#include "platform/com/com_ptr.h"

enum class KeptFactory : std::size_t {
#define QV_KEPT_FACTORY(name, type) name,
#include "client/core/factories/kept_factories.def"
#undef QV_KEPT_FACTORY
  Count
};

// "CBugFactory" for KeptFactory::BugFactory.
const char16_t* KeptFactoryClass(KeptFactory factory);

class CFactoryCache {
 public:
  // What a look-up found (null when the slot is empty), and which contents
  // of the cache it looked at: a factory made after a miss is kept only
  // while the cache has not been released since.
  struct Found {
    CComPtr<IDispatch> factory;
    std::uint64_t generation = 0;
  };

  Found Find(KeptFactory factory) const;
  Found Find(REFGUID typeGuid) const;

  // Keeps `made` after the miss `missed` unless another caller kept a
  // factory there first, and answers the factory the caller is to hand
  // out: the kept one. When the cache was released since the miss, `made`
  // (bound to the project of before) is answered but not kept.
  CComPtr<IDispatch> Keep(KeptFactory factory, const Found& missed, IDispatch* made);
  CComPtr<IDispatch> Keep(REFGUID typeGuid, const Found& missed, IDispatch* made);

  // Empties the cache. The factories are let go after the lock: releasing
  // one may ask the cache again.
  void Release();

 private:
  using Slots = std::array<CComPtr<IDispatch>, static_cast<std::size_t>(KeptFactory::Count)>;
  using ByTypeGuid = std::unordered_map<GUID, CComPtr<IDispatch>>;

  mutable qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "factory cache"};
  std::uint64_t generation_ = 0;
  Slots slots_;
  ByTypeGuid byTypeGuid_;
};
