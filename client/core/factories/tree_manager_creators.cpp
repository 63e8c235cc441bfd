/*
 * Makes folder-tree managers by class name through creators registered at run time. The map is
 * locked only to change it or to copy a creator out; the creator then runs unlocked, so it may
 * come back to this registry.
 */
#include "client/core/factories/tree_manager_creators.h"

#include <map>
#include <mutex>
#include <string>
#include <utility>
#include "platform/locks/ranked.h"

namespace {

struct Registry {
  qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "tree manager creators"};
  std::map<std::u16string, TreeManagerCreator, std::less<>> creators;
};

Registry& Creators() {
  static Registry registry;
  return registry;
}

}  // namespace

void RegisterTreeManagerCreator(std::u16string_view managerClass, TreeManagerCreator creator) {
  Registry& registry = Creators();
  const std::lock_guard lock(registry.lock);
  if (creator) {
    registry.creators[std::u16string(managerClass)] = std::move(creator);
  } else {
    registry.creators.erase(std::u16string(managerClass));
  }
}

HRESULT CreateTreeManager(std::u16string_view managerClass, IDispatch* folderFactory, const CRemApiLinkXPtr& link,
                          IDispatch** manager) {
  if (!manager) return E_POINTER;
  *manager = nullptr;
  TreeManagerCreator creator;
  {
    Registry& registry = Creators();
    const std::lock_guard lock(registry.lock);
    const auto found = registry.creators.find(managerClass);
    if (found == registry.creators.end()) return REGDB_E_CLASSNOTREG;
    creator = found->second;
  }
  // The folder factory is passed on unchecked, so a creator must cope with null.
  const HRESULT hr = creator(folderFactory, link, manager);
  if (FAILED(hr) && *manager) {
    (*manager)->Release();
    *manager = nullptr;
  }
  // Together with the release above, this leaves callers two outcomes: success with a manager they
  // own, or a failure and null.
  if (SUCCEEDED(hr) && !*manager) return E_UNEXPECTED;
  return hr;
}
