/*
 * Holds two process-wide callbacks, one that makes service providers for extensions and one that
 * loads a project's extensions, behind a single lock. A setter swaps a callback in; readers copy
 * it out under the lock and the copy runs after the lock is let go, so a callback may itself use
 * these functions, and a replacement does not disturb a call under way.
 */
#include "client/core/factories/extension_services.h"

#include "client/core/factories/extension_registry.h"

#include <mutex>
#include <utility>
#include "platform/locks/ranked.h"

namespace {

struct Installed {
  qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "extension service registry"};
  ExtensionServiceProviderCreator creator;
  ExtensionRegistryLoader loader;
};

Installed& Creator() {
  static Installed installed;
  return installed;
}

}  // namespace

void SetExtensionServiceProviderCreator(ExtensionServiceProviderCreator creator) {
  Installed& installed = Creator();
  const std::lock_guard lock(installed.lock);
  installed.creator = std::move(creator);
}

HRESULT CreateExtensionServiceProvider(const CRemApiLinkXPtr& link, IUnknown** provider) {
  if (!provider) return E_POINTER;
  *provider = nullptr;
  ExtensionServiceProviderCreator creator;
  {
    Installed& installed = Creator();
    const std::lock_guard lock(installed.lock);
    creator = installed.creator;
  }
  if (!creator) return REGDB_E_CLASSNOTREG;
  const HRESULT hr = creator(link, provider);
  if (FAILED(hr) && *provider) {
    (*provider)->Release();
    *provider = nullptr;
  }
  // Success with a null provider becomes E_UNEXPECTED, so a caller that has checked the HRESULT
  // can use the pointer.
  if (SUCCEEDED(hr) && !*provider) return E_UNEXPECTED;
  return hr;
}

void SetExtensionRegistryLoader(ExtensionRegistryLoader loader) {
  Installed& installed = Creator();
  const std::lock_guard lock(installed.lock);
  installed.loader = std::move(loader);
}

ExtensionRegistryLoader InstalledExtensionRegistryLoader() {
  Installed& installed = Creator();
  const std::lock_guard lock(installed.lock);
  return installed.loader;
}
