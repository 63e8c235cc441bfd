/*
 * Keeps one process-wide map from section name to maker, matched without regard to letter case.
 * RegisterSectionMaker replaces or erases an entry, and FindSectionMaker returns a copy, so the
 * caller runs the maker after the registry's lock is released.
 */
#include "client/entities/customization/section_registry.h"

#include <map>
#include <mutex>
#include <string>

#include "platform/text/case.h"
#include "platform/locks/ranked.h"

namespace qv::customization {
namespace {

struct Registry {
  qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "customization section makers"};
  std::map<std::u16string, SectionMaker, qv::text::NoCaseLess> makers;
};

Registry& Makers() {
  // Made on the first call, so a registration from a load-time constructor finds the map ready
  // whatever the order of initialization.
  static Registry registry;
  return registry;
}

}  // namespace

void RegisterSectionMaker(std::u16string_view name, SectionMaker maker) {
  Registry& registry = Makers();
  const std::lock_guard guard(registry.lock);
  if (maker) {
    registry.makers[std::u16string(name)] = std::move(maker);
  } else {
    registry.makers.erase(std::u16string(name));
  }
}

SectionMaker FindSectionMaker(std::u16string_view name) {
  Registry& registry = Makers();
  const std::lock_guard guard(registry.lock);
  const auto found = registry.makers.find(std::u16string(name));
  return found == registry.makers.end() ? SectionMaker() : found->second;
}

}  // namespace qv::customization
