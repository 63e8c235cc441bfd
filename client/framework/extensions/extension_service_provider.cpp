/*
 * Gives an extension its way into the object model: the connection, the server interface, five
 * helper services and its file storage. The services share one making-and-keeping routine, and a
 * lock guards them together with the link they are made from. Rebinding to another link empties
 * the kept services, so the next request builds them for the new link. The other getters work on a
 * copy of the link taken under the lock and make their calls after releasing it. The install
 * function at the end connects all this to the client core.
 */
#include "client/framework/extensions/extension_service_provider.h"

#include "client/core/factories/extension_services.h"
#include "client/framework/extensions/cache_manager.h"
#include "client/framework/extensions/data_service_provider.h"
#include "client/framework/extensions/extension_data.h"
#include "client/framework/extensions/extension_registry_loader.h"
#include "client/framework/extensions/factory_service.h"
#include "client/framework/extensions/system_field_service.h"
#include "platform/errors/com_error.h"

HRESULT CExtensionServiceProvider::Create(const CRemApiLinkXPtr& link, IUnknown** made) {
  CComPtr<IExtensionServiceProvider> provider;
  const HRESULT hr = CreateService<CExtensionServiceProvider>(link, &provider);
  if (FAILED(hr)) return hr;
  // The query gives the caller a reference of its own; the local pointer releases the first one on
  // return.
  return provider->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(made));
}

void CExtensionServiceProvider::SetLink(const CRemApiLinkXPtr& link) {
  // Released outside the lock: a service going away may release its link.
  CComPtr<ICacheManager> cacheManager;
  CComPtr<ISystemFieldService> systemFields;
  CComPtr<IDataServiceProvider> dataServices;
  CComPtr<ICustomizationPermissionService> permissions;
  CComPtr<IFactoryService> factories;
  CRemApiLinkXPtr former;
  {
    const std::lock_guard lock(servicesLock_);
    // The copy keeps the old link referenced, so the assignment on the next line cannot drop the
    // last reference while the lock is held.
    former = link_;
    link_ = link;
    // Detach and Attach move the pointer without changing its reference count. The locals were
    // declared before the inner block, so they release the old services only after the lock is
    // gone.
    cacheManager.Attach(cacheManager_.Detach());
    systemFields.Attach(systemFields_.Detach());
    dataServices.Attach(dataServices_.Detach());
    permissions.Attach(permissions_.Detach());
    factories.Attach(factories_.Detach());
  }
}

CRemApiLinkXPtr CExtensionServiceProvider::CurrentLink() {
  const std::lock_guard lock(servicesLock_);
  // The returned copy is made before the guard is destroyed, so SetLink cannot change the link
  // halfway through.
  return link_;
}

// Hands out the kept service, making it on the first request. The lock is held across the making,
// so two threads asking at once get the same object, and SetLink cannot slip in between and leave
// a service of the old link behind.
template <class T, class I>
HRESULT CExtensionServiceProvider::Service(CComPtr<I>& kept, I** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  const std::lock_guard lock(servicesLock_);
  if (!kept) {
    CComPtr<I> made;
    const HRESULT hr = CreateService<T>(link_, &made);
    // Nothing is kept after a failure, so the next request tries again.
    if (FAILED(hr)) return hr;
    kept = made;
  }
  return kept.CopyTo(out);
}

HRESULT CExtensionServiceProvider::get_NBConnection(IQvConnection** pEntity) {
  if (!pEntity) return E_POINTER;
  *pEntity = nullptr;
  const CRemApiLinkXPtr link = CurrentLink();
  const CRemApiContext* context = link.Context();
  IOwnerConnection* owner = context ? context->Owner() : nullptr;
  // A link without a context or an owner is reported as not connected, with error information for
  // the caller.
  if (!owner) return Global::MakeQvError(QvOLE_DBNOTCONNECTED, IID_NULL, IID_NULL);
  CComPtr<IDispatch> connection;
  const HRESULT hr = owner->GetConnectionObject(&connection);
  if (FAILED(hr)) return hr;
  return connection->QueryInterface(IQvConnection::kIid, reinterpret_cast<void**>(pEntity));
}

HRESULT CExtensionServiceProvider::get_WebConnection(IUnknown** pEntity) {
  if (!pEntity) return E_POINTER;
  *pEntity = nullptr;
  const CRemApiLinkXPtr link = CurrentLink();
  try {
    // Getting the server from the link can throw qv::ComError; it is caught here because a C++
    // exception must not cross a COM method, and is turned into an HRESULT.
    IQvServerApi4* server = link.operator->();
    return server->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(pEntity));
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, IID_NULL, IID_NULL);
  }
}

HRESULT CExtensionServiceProvider::get_CacheManager(ICacheManager** pCacheManager) {
  return Service<CCacheManager>(cacheManager_, pCacheManager);
}

HRESULT CExtensionServiceProvider::get_SystemFieldService(ISystemFieldService** pSystemFields) {
  return Service<CSystemFieldService>(systemFields_, pSystemFields);
}

HRESULT CExtensionServiceProvider::get_DataServiceProvider(IDataServiceProvider** pDataServiceProvider) {
  return Service<CDataServiceProvider>(dataServices_, pDataServiceProvider);
}

HRESULT CExtensionServiceProvider::get_CustomizationPermission(
    ICustomizationPermissionService** pCustomizationPermissionService) {
  return Service<CCustomizationPermissionService>(permissions_, pCustomizationPermissionService);
}

HRESULT CExtensionServiceProvider::get_FactoryService(IFactoryService** ppFactoryService) {
  return Service<CFactoryService>(factories_, ppFactoryService);
}

HRESULT CExtensionServiceProvider::get_ExtendedStorage(BSTR ExtensionName, BSTR ServerRelativePath,
                                                       IDispatch** ppExtendedStorage) {
  if (!ppExtendedStorage) return E_POINTER;
  *ppExtendedStorage = nullptr;
  const CRemApiLinkXPtr link = CurrentLink();
  // The active registry is looked up on each call, so a request that failed before the extensions
  // were loaded can succeed later.
  const CExtensionRegistry* registry = link.GetActiveExtensions();
  if (!registry) return E_FAIL;
  return qv::extensions::GetExtendedStorage(link, *registry, CBstr(ExtensionName), CBstr(ServerRelativePath),
                                            ppExtendedStorage);
}

// Must run before the core first needs an extension list, a registry or a service provider. It
// only hands over the maker and two function addresses; no extension is loaded here.
void InstallExtensions() {
  InstallExtensionDataMaker();
  SetExtensionRegistryLoader(&qv::extensions::LoadProjectExtensions);
  SetExtensionServiceProviderCreator(&CExtensionServiceProvider::Create);
}
