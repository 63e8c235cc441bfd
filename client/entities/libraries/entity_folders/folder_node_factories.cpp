// The factories a folder node hands out: the factory of the entities the
// folder holds (the tree's own entity class), and, through the extension
// services of the node's link, the application-entity, change-entity and
// application-impact factories owned by the folder.
#include "client/core/factories/factory_registry.h"
#include "client/entities/libraries/entity_folders/folder_node_run.h"
#include "client/framework/extensions/extension_interfaces.h"
#include "client/framework/extensions/extensions.h"

namespace qv::entity_folders {
namespace {

constexpr LONG kNodeError = 1023;
constexpr LONG kNotSupported = 6000;
constexpr LONG kInvalidEntityType = 5100;
constexpr LONG kApplicationEntityType = 43;
constexpr LONG kChangeEntityType = 44;
constexpr LONG kApplicationImpactType = 47;

VARIANT IdKey(LONG id) {
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = id;
  return key;
}

}  // namespace

CComPtr<IDispatch> CEntityFolderNode::MakeEntityFactory(LONG ownerType, LONG ownerId) {
  CComPtr<IUnknown> made;
  ThrowIfFailed(CreateFactoryObject(tree_.kind->entityFactoryClass, nullptr, &made));
  CComPtr<IFactoryOwnerBinding> binding;
  ThrowIfFailed(made->QueryInterface(IFactoryOwnerBinding::kIid, reinterpret_cast<void**>(&binding)));
  CRemApiLinkXPtr link = Link();
  VARIANT linkValue;
  VariantInit(&linkValue);
  linkValue.byref = &link;  // as the connection hands its link to a factory it binds
  ThrowIfFailed(binding->InitializeFactory(ownerType, IdKey(ownerId), VARIANT_FALSE, linkValue));
  CComPtr<IDispatch> factory;
  ThrowIfFailed(made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&factory)));
  return factory;
}

HRESULT CEntityFolderNode::get_EntityFactory(IDispatch** pVal) {
  QV_FOLDER_TRACE("get_EntityFactory");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return Run([&] {
    // The root holds no entities; "Unattached" holds those of no folder.
    if (id_ == kRootId) Raise(tree_, kNodeError, u"Node has no children.");
    *pVal = MakeEntityFactory(tree_.kind->typeCode, id_).Detach();
  });
}

HRESULT CEntityFolderNode::get_EntityFactoryEx(LONG FactoryType, IDispatch** pVal) {
  QV_FOLDER_TRACE("get_EntityFactoryEx");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  return Run([&] {
    CRemApiLinkXPtr link = Link();
    CComPtr<IUnknown> provider;
    // None without the extension services: the same refusal.
    link.GetExtensionServiceProvider(&provider);
    CComPtr<IExtensionServiceProvider> services;
    CComPtr<IFactoryService> factories;
    if (provider) provider->QueryInterface(IID_IExtensionServiceProvider, reinterpret_cast<void**>(&services));
    if (services) ThrowIfFailed(services->get_FactoryService(&factories));
    CComPtr<ICITFactoryService> entityFactories;
    if (factories) factories->QueryInterface(IID_ICITFactoryService, reinterpret_cast<void**>(&entityFactories));
    if (!entityFactories) {
      Raise(tree_, kNotSupported, u"This object is unknown or not supported by the function");
    }
    const LONG ownerType = tree_.kind->typeCode;
    const VARIANT owner = IdKey(id_);
    switch (FactoryType) {
      case kApplicationEntityType:
        ThrowIfFailed(entityFactories->CreateApplicationEntityFactory(ownerType, owner, VARIANT_FALSE, pVal));
        break;
      case kChangeEntityType:
        ThrowIfFailed(entityFactories->CreateChangeEntityFactory(ownerType, owner, VARIANT_FALSE, pVal));
        break;
      case kApplicationImpactType:
        ThrowIfFailed(entityFactories->CreateApplicationImpactFactory(ownerType, owner, VARIANT_FALSE, pVal));
        break;
      default:
        Raise(tree_, kInvalidEntityType, u"Invalid entity type.");
    }
  });
}

}  // namespace qv::entity_folders
