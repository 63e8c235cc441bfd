/*
 * Maps factory class names to the creators that make them, and holds one setter that gives a new
 * factory another entity type. Registration comes first; a caller then creates a factory by class
 * name and, for a type defined by an extension, applies the setter before binding it. Both
 * callbacks are copied under the lock and run outside it.
 */
#include "client/core/factories/factory_registry.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include "platform/locks/ranked.h"

namespace {

struct Registry {
  qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "factory registry"};
  // The transparent std::less<> lets find take a string view directly, without building a string
  // for each look-up.
  std::map<std::u16string, FactoryCreator, std::less<>> creators;
  FactoryFieldTypeSetter fieldTypeSetter;
};

Registry& Creators() {
  static Registry registry;
  return registry;
}

}  // namespace

void RegisterFactoryCreator(std::u16string_view factoryClass, FactoryCreator creator) {
  Registry& registry = Creators();
  const std::lock_guard lock(registry.lock);
  if (creator) {
    registry.creators[std::u16string(factoryClass)] = std::move(creator);
  } else {
    registry.creators.erase(std::u16string(factoryClass));
  }
}

HRESULT CreateFactoryObject(std::u16string_view factoryClass, const EntityTypeInfo* record, IUnknown** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  FactoryCreator creator;
  {
    Registry& registry = Creators();
    const std::lock_guard lock(registry.lock);
    const auto found = registry.creators.find(factoryClass);
    if (found == registry.creators.end()) return REGDB_E_CLASSNOTREG;
    // The copy keeps the creator alive for the call below even if another thread replaces or
    // removes it meanwhile.
    creator = found->second;
  }
  // Called outside the lock: a creator may itself create factories.
  const HRESULT hr = creator(record, factory);
  // A reference left behind by a failing creator is released here, so callers have nothing to
  // release on failure.
  if (FAILED(hr) && *factory) {
    (*factory)->Release();
    *factory = nullptr;
  }
  if (SUCCEEDED(hr) && !*factory) return E_UNEXPECTED;
  return hr;
}

void RegisterFactoryFieldTypeSetter(FactoryFieldTypeSetter setter) {
  Registry& registry = Creators();
  const std::lock_guard lock(registry.lock);
  registry.fieldTypeSetter = std::move(setter);
}

HRESULT SetFactoryFieldType(IUnknown* factory, const EntityTypeInfo* fieldType) {
  // Tested before the look-up, so a null argument gives E_POINTER even when no setter is
  // installed.
  if (!factory || !fieldType) return E_POINTER;
  FactoryFieldTypeSetter setter;
  {
    Registry& registry = Creators();
    const std::lock_guard lock(registry.lock);
    setter = registry.fieldTypeSetter;
  }
  if (!setter) return REGDB_E_CLASSNOTREG;
  return setter(factory, fieldType);
}
