/*
 * Turns an entity key into its entity by picking the factory from the key's type, then asking it
 * for the item under the key's whole text.
 */
#include "client/framework/extensions/entity_by_key.h"

#include "client/idl/factory_base.h"
#include "platform/com/com_ptr.h"

HRESULT GetEntityByExtensibleKey(const CExtensibleID& key, CRemApiLinkXPtr& link, IDispatch** entity) {
  if (!entity) return E_POINTER;
  *entity = nullptr;
  CComPtr<IDispatch> factory;
  HRESULT hr = link.GetFactoryByTableName(key.GetType(), &factory);
  if (FAILED(hr)) return hr;
  CComPtr<IBaseFactory> items;
  if (FAILED(hr = factory->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&items)))) return hr;
  VARIANT text;
  VariantInit(&text);
  key.ToString().CopyToVariant(&text);
  hr = items->get_Item(text, entity);
  // Frees the key text whether or not the item was found.
  VariantClear(&text);
  return hr;
}
