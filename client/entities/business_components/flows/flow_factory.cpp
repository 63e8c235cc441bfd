#include "client/entities/business_components/flows/flow_factory.h"

#include "client/framework/factory_template/owned_child_factory.h"

namespace flows {

HRESULT OpenFlowFactory(std::u16string_view factoryClass, LONG ownerTypeCode, const CBstr& ownerKey, bool ownerIsNew,
                        const CRemApiLinkXPtr& link, bool itemsAutoPost, IDispatch** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  CComPtr<IDispatch> made;
  HRESULT hr = CreateOwnedChildFactory(factoryClass, ownerTypeCode, ownerKey, ownerIsNew, link, &made);
  if (FAILED(hr)) return hr;
  if (!made) return E_UNEXPECTED;
  CComPtr<IFLCInternal> internal;
  if (FAILED(hr = made->QueryInterface(IFLCInternal::kIid, reinterpret_cast<void**>(&internal)))) return hr;
  if (FAILED(hr = internal->SetItemsAutoPost(itemsAutoPost ? VARIANT_TRUE : VARIANT_FALSE))) return hr;
  *factory = made.Detach();
  return S_OK;
}

HRESULT IdOfObject(IDispatch* object, VARIANT& id) {
  if (!object) return E_POINTER;
  CComPtr<IBaseField> field;
  const HRESULT hr = object->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&field));
  return FAILED(hr) ? hr : field->get_ID(&id);
}

}  // namespace flows
