/*
 * Gives a resource folder its place in the tree: the factory that owns it, the factories of its
 * children and the rule for its name. Child factories are made through CreateOwnedFactory, which
 * ties them to this folder and its link. A put of RFO_NAME is checked against the root folder and
 * trimmed before the base stores it.
 */
#include "client/entities/libraries/resources/resource_folder_entity.h"

#include "client/entities/libraries/resources/resource_entity.h"
#include "client/framework/factory_template/owned_child_factory.h"
#include "client/idl/factory_base.h"

namespace {

constexpr LONG kCannotRenameRoot = 1304;

}  // namespace

HRESULT CNBResourceFolderBase::GetOwnerFactory(IBaseFactory** factory, const CRemApiLinkXPtr& link) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CRemApiLinkXPtr asking = link;
  CComPtr<IDispatch> object;
  const HRESULT hr = asking.GetNBResourceFolderFactory(&object);
  if (FAILED(hr)) return hr;
  return object->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(factory));
}

HRESULT CNBResourceFolderBase::GetCreationColumns(std::vector<CBstr>& columns) {
  const HRESULT hr = CQvBaseTreeField::GetCreationColumns(columns);
  if (SUCCEEDED(hr)) columns.emplace_back(u"RFO_PATH");
  return hr;
}

HRESULT CNBResourceFolderBase::CreateOwnedFactory(const char16_t* factoryClass, IDispatch** factory) {
  return CreateFactoryOwnedBy(*this, kResourceFolderType, factoryClass, link_, factory);
}

HRESULT CNBResourceFolderBase::GetChildFactories(std::vector<CComPtr<IBaseFactory>>& factories,
                                                 const CRemApiLinkXPtr&) {
  factories.clear();
  // Sub-folders come first, then resources. On a failure the vector may already hold the first
  // factory, so it is complete only on success.
  for (const char16_t* factoryClass : {u"CNBResourceFolderFactory", u"CNBResourceFactory"}) {
    CComPtr<IDispatch> made;
    HRESULT hr = CreateOwnedFactory(factoryClass, &made);
    if (FAILED(hr)) return hr;
    CComPtr<IBaseFactory> factory;
    if (FAILED(hr = made->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory)))) return hr;
    factories.push_back(factory);
  }
  return S_OK;
}

HRESULT CNBResourceFolderBase::SetFieldValue(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                                             PutOrigin origin) {
  if (!name.EqualsNoCase(CBstr(u"RFO_NAME"))) return CQvBaseTreeField::SetFieldValue(name, value, wrapper, origin);
  LONG id = 0;
  // The root may be given its own name again in any case. The comparison precedes trimming:
  // "resources" passes, but " Resources " fails with 1304. If the id can't be read, the folder is
  // treated as an ordinary one.
  if (SUCCEEDED(GetNodeId(&id)) && id == kResourceRootFolderId &&
      !CBstr(value).EqualsNoCase(CBstr(u"Resources"))) {
    return Fail(kCannotRenameRoot, u"You cannot rename the root folder.");
  }
  VARIANT trimmed;
  VariantInit(&trimmed);
  // Unlike a resource's name, a value of any VARIANT type is taken as text and trimmed here.
  TrimmedText(CBstr(value)).CopyToVariant(&trimmed);
  const HRESULT hr = CQvBaseTreeField::SetFieldValue(name, trimmed, wrapper, origin);
  VariantClear(&trimmed);
  return hr;
}
