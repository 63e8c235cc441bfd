#pragma once
// CFactoryService: factories bound to an owner for extensions: the
// requirement coverage factory, the factories of the application and change
// entities, and the generic factories of the entity types extensions
// declare, chosen by the type's kind.
#include "client/framework/extensions/extensions.h"
#include "client/framework/extensions/service_object.h"
#include "platform/com/object.h"

class CFactoryService : public CComObjectRootEx<CComMultiThreadModel>,
                        public IDispatchImpl<IFactoryService>,
                        public IFactoryService1,
                        public ICITFactoryService,
                        public CBaseServiceProvider {
 public:
  QV_INTERFACE_MAP_BEGIN(CFactoryService)
    QV_INTERFACE(IFactoryService)
    QV_INTERFACE_AS(IDispatch, IFactoryService)
    QV_INTERFACE(IFactoryService1)
    QV_INTERFACE(ICITFactoryService)
  QV_INTERFACE_MAP_END()

  HRESULT CreateReqCoverageFactory(LONG OwnerType, VARIANT OwnerKey, VARIANT_BOOL IsVirtualFather,
                                   IDispatch** ppFactory) override;
  // The owner's type and key come from its entity key text.
  HRESULT CreateGenericFactory(GUID EntityCLSID, IUnknown* Owner, VARIANT_BOOL IsVirtualFather,
                               IDispatch** ppFactory) override;
  // E_NOTIMPL for a class without an extension type, and for a type whose
  // kind no generic factory serves (simple-key, negative, above 5).
  HRESULT CreateGenericFactoryForOwner(GUID EntityCLSID, LONG OwnerType, VARIANT OwnerKey,
                                       VARIANT_BOOL IsVirtualFather, IDispatch** ppFactory) override;

  HRESULT CreateApplicationEntityFactory(LONG OwnerType, VARIANT OwnerKey, VARIANT_BOOL IsVirtualFather,
                                         IDispatch** ppFactory) override;
  HRESULT CreateApplicationImpactFactory(LONG OwnerType, VARIANT OwnerKey, VARIANT_BOOL IsVirtualFather,
                                         IDispatch** ppFactory) override;
  HRESULT CreateChangeEntityFactory(LONG OwnerType, VARIANT OwnerKey, VARIANT_BOOL IsVirtualFather,
                                    IDispatch** ppFactory) override;

 private:
  // Makes the factory class (with the type record for a generic one), binds
  // it to the owner and this service's link and hands out its IDispatch;
  // the factory is released on every failure.
  HRESULT CreateForOwner(std::u16string_view factoryClass, const EntityTypeInfo* record, LONG ownerType,
                         const VARIANT& ownerKey, VARIANT_BOOL isVirtualFather, IDispatch** factory);
};
