#include "client/framework/factory_template/owned_child_factory.h"

#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/factory_template_core.h"
#include "platform/com/com_ptr.h"

HRESULT CreateOwnedChildFactory(std::u16string_view childClass, LONG ownerTypeCode, const CBstr& ownerKey,
                                bool ownerIsNew, const CRemApiLinkXPtr& link, IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  const FactoryClass* row = FindFactoryClass(childClass);
  if (!row) return E_INVALIDARG;
  CComPtr<IUnknown> made;
  HRESULT hr = CreateFactoryObjectOfClass(*row, &made);
  if (FAILED(hr)) return hr;
  CComPtr<IFactoryTemplate> bindable;
  if (FAILED(hr = made->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&bindable)))) return hr;
  VARIANT owner;
  VariantInit(&owner);
  ownerKey.CopyToVariant(&owner);
  hr = bindable->Core().InitializeFactory(ownerTypeCode, owner, ownerIsNew, link);
  VariantClear(&owner);
  if (FAILED(hr)) return hr;
  return made->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(factory));
}
