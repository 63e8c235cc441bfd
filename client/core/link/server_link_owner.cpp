// What the server link does for and through the connection that owns its
// session: item events and the services handed to extensions.
#include "client/core/factories/extension_services.h"
#include "client/core/link/server_link.h"

namespace {

// Folds a missing context and a missing owner into one null, so each notification below needs a
// single test.
IOwnerConnection* OwnerOf(const CRemApiContext* context) { return context ? context->Owner() : nullptr; }

}  // namespace

VARIANT_BOOL CRemApiLinkXPtr::NotifyAddingItem(const CBstr& objectType, const VARIANT& object) const {
  IOwnerConnection* owner = OwnerOf(context_.get());
  return owner ? owner->FireOnAddingItem(objectType, object) : VARIANT_TRUE;
}

void CRemApiLinkXPtr::NotifyAddItem(const CBstr& objectType, const VARIANT& object) const {
  if (IOwnerConnection* owner = OwnerOf(context_.get())) owner->FireOnAddItem(objectType, object);
}

void CRemApiLinkXPtr::NotifyUpdateItem(const CBstr& objectType, const VARIANT& object) const {
  if (IOwnerConnection* owner = OwnerOf(context_.get())) owner->FireOnUpdateItem(objectType, object);
}

// Asks through Extensions() rather than MakeExtensions(), so a mere query leaves no empty registry
// behind in the context.
CExtensionRegistry* CRemApiLinkXPtr::GetActiveExtensions() const {
  CExtensionRegistry* registry = context_ ? context_->Extensions() : nullptr;
  return registry && registry->enabled ? registry : nullptr;
}

CExtensionRegistry* CRemApiLinkXPtr::ExtensionRegistry() const {
  return context_ ? context_->MakeExtensions() : nullptr;
}

HRESULT CRemApiLinkXPtr::LoadExtensionRegistry() {
  CExtensionRegistry* registry = ExtensionRegistry();
  if (!registry) return E_UNEXPECTED;
  const ExtensionRegistryLoader loader = InstalledExtensionRegistryLoader();
  // The registry already exists at this point and stays in the context, empty. S_FALSE passes
  // SUCCEEDED, so a caller that must know whether a loader ran has to compare with it.
  if (!loader) return S_FALSE;
  return loader(*this, *registry);
}

HRESULT CRemApiLinkXPtr::GetExtensionServiceProvider(IUnknown** provider) {
  if (!provider) return E_POINTER;
  *provider = nullptr;
  if (!extensionServices_) {
    CComPtr<IUnknown> made;
    // The provider's copy of the link is taken while extensionServices_ is still null, so the
    // provider does not hold a reference to itself.
    const HRESULT hr = CreateExtensionServiceProvider(*this, &made);
    if (FAILED(hr)) return hr;
    // Stored only after success: a failed creation leaves the member null and the next call tries
    // again.
    extensionServices_ = made;
  }
  return extensionServices_.CopyTo(provider);
}
