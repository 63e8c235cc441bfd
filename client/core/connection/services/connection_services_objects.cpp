/*
 * Keeps a map from class name to creator function behind one mutex and makes the connection's
 * objects from it. A creator must be registered before its class is first asked for.
 * CreateConnectionObject looks the creator up and runs it; KeptRefreshedObject goes through it
 * once and then reuses the instance held by its caller.
 */
#include "client/core/connection/services/connection_services_objects.h"

#include <map>
#include <mutex>
#include <string>
#include "platform/locks/ranked.h"

namespace {

struct Registry {
  qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "connection services objects"};
  std::map<std::u16string, ConnectionObjectCreator, std::less<>> creators;
};

Registry& Creators() {
  // Built on first use, so a registration made during static initialisation already finds the map
  // ready.
  static Registry registry;
  return registry;
}

}  // namespace

void RegisterConnectionObjectCreator(std::u16string_view objectClass, ConnectionObjectCreator creator) {
  Registry& registry = Creators();
  const std::lock_guard lock(registry.lock);
  if (creator) {
    registry.creators[std::u16string(objectClass)] = std::move(creator);
  } else {
    registry.creators.erase(std::u16string(objectClass));
  }
}

HRESULT CreateConnectionObject(std::u16string_view objectClass, const CConnectionObjectArgs& args,
                               IDispatch** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  ConnectionObjectCreator creator;
  {
    Registry& registry = Creators();
    const std::lock_guard lock(registry.lock);
    const auto found = registry.creators.find(objectClass);
    if (found == registry.creators.end()) return REGDB_E_CLASSNOTREG;
    // Copied under the lock, so the creator stays valid if another thread replaces or removes it
    // before it runs.
    creator = found->second;
  }
  // Outside the registry's lock: the creator may call into the connection.
  return creator(args, object);
}

HRESULT KeptRefreshedObject(CComPtr<IDispatch>& kept, std::u16string_view objectClass,
                            const CConnectionObjectArgs& args, IDispatch** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!kept) {
    CComPtr<IDispatch> made;
    const HRESULT hr = CreateConnectionObject(objectClass, args, &made);
    if (FAILED(hr)) return hr;
    // Success without an object must not get past here, since kept is dereferenced below.
    if (!made) return E_POINTER;
    kept = made;
  }
  CComPtr<IConnectionObjectRefresh> refresh;
  HRESULT hr = kept.QueryInterface(&refresh);
  // If the refresh fails, the caller gets no object but kept stays filled, and the next call
  // refreshes the same instance.
  if (SUCCEEDED(hr)) hr = refresh->Refresh();
  if (FAILED(hr)) return hr;
  return kept.CopyTo(object);
}
