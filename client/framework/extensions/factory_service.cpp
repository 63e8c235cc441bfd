/*
 * Makes factory objects already bound to an owner and hands them out as IDispatch. The Create
 * methods all end in CreateForOwner, which creates the object, binds it through
 * IFactoryOwnerBinding and only then queries the interface for the caller. Some name a fixed
 * factory class, while the generic ones find the entity's type record by class id and choose the
 * class from its kind. CreateGenericFactory first turns an owner object into a type number and key
 * text, then goes on through CreateGenericFactoryForOwner.
 */
#include "client/framework/extensions/factory_service.h"

#include "client/core/entities/entity_key.h"
#include "client/core/factories/factory_registry.h"
#include "client/framework/extensions/extension_interfaces.h"
#include "client/framework/types/object_type_manager.h"

namespace {

// The generic factory class of an extension type's kind; null for kinds
// without one.
const char16_t* GenericFactoryClassOf(LONG kind) {
  // Kinds 0 and 1 share one class. A null answer becomes E_NOTIMPL in
  // CreateGenericFactoryForOwner.
  switch (kind) {
    case 0:
    case 1:
      return u"GenericQvBaseFactoryEXStub";
    case kDependentFactoryKind:
      return u"QvBaseDependentFactoryStub";
    case kChildFactoryKind:
      return u"QvBaseChildFactoryStub";
    case kTreeFactoryKind:
      return u"QvBaseTreeFactoryStub";
    default:
      return nullptr;
  }
}

}  // namespace

HRESULT CFactoryService::CreateForOwner(std::u16string_view factoryClass, const EntityTypeInfo* record,
                                        LONG ownerType, const VARIANT& ownerKey, VARIANT_BOOL isVirtualFather,
                                        IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  // Holds the only reference until the last query adds the caller's, so on success just that one
  // outlives this method.
  CComPtr<IUnknown> made;
  HRESULT hr = CreateFactoryObject(factoryClass, record, &made);
  if (FAILED(hr)) return hr;
  CComPtr<IFactoryOwnerBinding> binding;
  hr = made->QueryInterface(IFactoryOwnerBinding::kIid, reinterpret_cast<void**>(&binding));
  if (FAILED(hr)) return hr;
  // The binding call gets the address of this local copy, so a factory that keeps the link has to
  // copy it before InitializeFactory returns.
  CRemApiLinkXPtr link = link_;
  VARIANT linkValue;
  VariantInit(&linkValue);
  // The variant's type stays VT_EMPTY, so the receiver has to know that byref carries the link.
  linkValue.byref = &link;  // as the connection hands its link to a factory it binds
  // Any nonzero flag is normalised: a caller's 1 goes on as VARIANT_TRUE, which is -1.
  hr = binding->InitializeFactory(ownerType, ownerKey, isVirtualFather ? VARIANT_TRUE : VARIANT_FALSE, linkValue);
  if (FAILED(hr)) return hr;
  return made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(factory));
}

HRESULT CFactoryService::CreateReqCoverageFactory(LONG OwnerType, VARIANT OwnerKey, VARIANT_BOOL IsVirtualFather,
                                                  IDispatch** ppFactory) {
  return CreateForOwner(u"CReqCoverageFactory", nullptr, OwnerType, OwnerKey, IsVirtualFather, ppFactory);
}

HRESULT CFactoryService::CreateApplicationEntityFactory(LONG OwnerType, VARIANT OwnerKey,
                                                        VARIANT_BOOL IsVirtualFather, IDispatch** ppFactory) {
  return CreateForOwner(u"CApplicationEntityFactory", nullptr, OwnerType, OwnerKey, IsVirtualFather, ppFactory);
}

HRESULT CFactoryService::CreateApplicationImpactFactory(LONG OwnerType, VARIANT OwnerKey,
                                                        VARIANT_BOOL IsVirtualFather, IDispatch** ppFactory) {
  return CreateForOwner(u"CApplicationImpactFactory", nullptr, OwnerType, OwnerKey, IsVirtualFather, ppFactory);
}

HRESULT CFactoryService::CreateChangeEntityFactory(LONG OwnerType, VARIANT OwnerKey, VARIANT_BOOL IsVirtualFather,
                                                   IDispatch** ppFactory) {
  return CreateForOwner(u"CChangeEntityFactory", nullptr, OwnerType, OwnerKey, IsVirtualFather, ppFactory);
}

HRESULT CFactoryService::CreateGenericFactoryForOwner(GUID EntityCLSID, LONG OwnerType, VARIANT OwnerKey,
                                                      VARIANT_BOOL IsVirtualFather, IDispatch** ppFactory) {
  if (!ppFactory) return E_POINTER;
  *ppFactory = nullptr;
  // The class id is the entity's, not the factory's; the record it leads to supplies the kind and
  // goes along to the creation.
  const EntityTypeInfo* record = CObjectTypeManager::Instance().GetTypeByClsid(EntityCLSID);
  if (!record) return E_NOTIMPL;
  const char16_t* factoryClass = GenericFactoryClassOf(record->factoryKind);
  if (!factoryClass) return E_NOTIMPL;
  return CreateForOwner(factoryClass, record, OwnerType, OwnerKey, IsVirtualFather, ppFactory);
}

HRESULT CFactoryService::CreateGenericFactory(GUID EntityCLSID, IUnknown* Owner, VARIANT_BOOL IsVirtualFather,
                                              IDispatch** ppFactory) {
  if (!ppFactory) return E_POINTER;
  *ppFactory = nullptr;
  if (!Owner) return E_INVALIDARG;
  CComPtr<IQvBaseFieldServices> owner;
  HRESULT hr = Owner->QueryInterface(IQvBaseFieldServices::kIid, reinterpret_cast<void**>(&owner));
  if (FAILED(hr)) return hr;
  CBstr keyText;
  hr = owner->GetKeyText(keyText.BstrOut());
  // Stands before the check of the result, so that it pairs with BstrOut on failure as well.
  keyText.CommitBstrOut();
  if (FAILED(hr)) return hr;
  const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(keyText);
  if (!key) return E_INVALIDARG;
  // The parsed key names the owner's table, but the binding wants a type number, so the table is
  // looked up among the known types.
  const EntityTypeInfo* ownerType = CObjectTypeManager::Instance().GetTypeByTableName(key->GetType());
  if (!ownerType) return E_INVALIDARG;
  const CBstr ownerKeyText = key->ToString();
  VARIANT ownerKey;
  VariantInit(&ownerKey);
  ownerKey.vt = VT_BSTR;
  // The variant owns this string. It is passed by value, which copies the structure but not the
  // string, so the callee must not free it; VariantClear below does so whatever the result.
  ownerKey.bstrVal = ownerKeyText.AllocSysString();
  hr = CreateGenericFactoryForOwner(EntityCLSID, ownerType->typeNumber, ownerKey, IsVirtualFather, ppFactory);
  VariantClear(&ownerKey);
  return hr;
}
