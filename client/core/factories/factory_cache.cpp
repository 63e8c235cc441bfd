/*
 * Keeps one factory per slot or type GUID for a session. A caller first looks one up, makes its
 * own on a miss and offers it back together with that look-up result; the generation number in the
 * result ties the two steps together across a release in between.
 */
#include "client/core/factories/factory_cache.h"

#include <iterator>
#include <utility>

const char16_t* KeptFactoryClass(KeptFactory factory) {
  static constexpr const char16_t* kClasses[] = {
#define QV_KEPT_FACTORY(name, type) u"C" #name,
#include "client/core/factories/kept_factories.def"
#undef QV_KEPT_FACTORY
  };
  const auto index = static_cast<std::size_t>(factory);
  // KeptFactory::Count equals the array size, so it falls to the empty text instead of reading
  // past the end.
  return index < std::size(kClasses) ? kClasses[index] : u"";
}

CFactoryCache::Found CFactoryCache::Find(KeptFactory factory) const {
  const std::lock_guard guard(lock_);
  return {slots_.at(static_cast<std::size_t>(factory)), generation_};
}

CFactoryCache::Found CFactoryCache::Find(REFGUID typeGuid) const {
  const std::lock_guard guard(lock_);
  const auto kept = byTypeGuid_.find(typeGuid);
  return {kept != byTypeGuid_.end() ? kept->second : nullptr, generation_};
}

CComPtr<IDispatch> CFactoryCache::Keep(KeptFactory factory, const Found& missed, IDispatch* made) {
  const std::lock_guard guard(lock_);
  // With a miss at generation 4 and a release since, generation_ is 5: the caller still gets its
  // factory, but the emptied cache does not take it in.
  if (missed.generation != generation_) return made;
  CComPtr<IDispatch>& slot = slots_.at(static_cast<std::size_t>(factory));
  if (!slot) slot = made;
  return slot;
}

CComPtr<IDispatch> CFactoryCache::Keep(REFGUID typeGuid, const Found& missed, IDispatch* made) {
  const std::lock_guard guard(lock_);
  if (missed.generation != generation_) return made;
  CComPtr<IDispatch>& slot = byTypeGuid_[typeGuid];
  if (!slot) slot = made;
  return slot;
}

void CFactoryCache::Release() {
  // Declared before the lock, so they are destroyed after it is let go.
  Slots slots;
  ByTypeGuid byTypeGuid;
  const std::lock_guard guard(lock_);
  ++generation_;
  slots.swap(slots_);
  byTypeGuid.swap(byTypeGuid_);
}
