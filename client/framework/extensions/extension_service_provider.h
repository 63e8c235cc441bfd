#pragma once
// CExtensionServiceProvider (coclass ExtensionServiceProvider): what an
// extension reaches the object model through, one per connection. The five
// services are made on first request and kept; each holds a copy of the
// provider's link.
#include <mutex>

#include "platform/com/support_error_info.h"

#include "client/framework/extensions/extensions.h"
#include "client/framework/extensions/service_object.h"
#include "platform/com/com_ptr.h"
#include "platform/com/object.h"
#include "platform/locks/ranked.h"

class CExtensionServiceProvider : public CComObjectRootEx<CComMultiThreadModel>,
                                  public CComCoClass<CExtensionServiceProvider, &CLSID_ExtensionServiceProvider>,
                                  public IDispatchImpl<IExtensionServiceProvider>,
                                  public ISupportErrorInfoImpl<&IID_IExtensionServiceProvider>,
                                  public CBaseServiceProvider {
 public:
  QV_INTERFACE_MAP_BEGIN(CExtensionServiceProvider)
    QV_INTERFACE(IExtensionServiceProvider)
    QV_INTERFACE_AS(IDispatch, IExtensionServiceProvider)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // A new provider over a copy of the link.
  static HRESULT Create(const CRemApiLinkXPtr& link, IUnknown** made);

  // Binds the provider to a link: the services it kept belong to the link
  // it had before, so they are let go and made anew, for this link, on
  // their next request.
  void SetLink(const CRemApiLinkXPtr& link) override;

  HRESULT get_NBConnection(IQvConnection** pEntity) override;
  HRESULT get_WebConnection(IUnknown** pEntity) override;
  HRESULT get_CacheManager(ICacheManager** pCacheManager) override;
  HRESULT get_SystemFieldService(ISystemFieldService** pSystemFields) override;
  HRESULT get_DataServiceProvider(IDataServiceProvider** pDataServiceProvider) override;
  HRESULT get_CustomizationPermission(ICustomizationPermissionService** pCustomizationPermissionService) override;
  HRESULT get_FactoryService(IFactoryService** ppFactoryService) override;
  // E_FAIL while the project's extensions are not loaded.
  HRESULT get_ExtendedStorage(BSTR ExtensionName, BSTR ServerRelativePath, IDispatch** ppExtendedStorage) override;

 private:
  template <class T, class I>
  HRESULT Service(CComPtr<I>& kept, I** out);
  // A copy of the provider's link, taken under the lock.
  CRemApiLinkXPtr CurrentLink();

  // Guards the link and the kept services (a leaf lock: nothing is called
  // while it is held but the making of a service object).
  qv::locks::Mutex servicesLock_{qv::locks::Rank::kLeaf, "extension services"};
  CComPtr<ICacheManager> cacheManager_;
  CComPtr<ISystemFieldService> systemFields_;
  CComPtr<IDataServiceProvider> dataServices_;
  CComPtr<ICustomizationPermissionService> permissions_;
  CComPtr<IFactoryService> factories_;
};

// Installs what the client core asks of the extensions: the objects of the
// connection's extension list, the loader of a project's registry and the
// service provider.
void InstallExtensions();
