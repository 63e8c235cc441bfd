/*
 * Turns one stored key and one baseline id into live objects on demand. Create fills the item;
 * each getter then asks the link for a factory, looks up an item there and hands it back. The
 * baseline is found by its number and the entity by its full key text.
 */
#include "client/entities/libraries/baselines/baseline_item.h"

#include "client/core/entities/entity_key.h"
#include "client/idl/factory_base.h"
#include "platform/com/com_ptr.h"

namespace {

// The item of a key through a factory object.
HRESULT ItemOf(IDispatch* factoryObject, const VARIANT& key, IDispatch** item) {
  // The link may report success and still give no factory, so null is caught here for both
  // getters.
  if (!factoryObject) return E_POINTER;
  CComPtr<IBaseFactory> factory;
  const HRESULT hr = factoryObject->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  return factory->get_Item(key, item);
}

}  // namespace

HRESULT CBaselineItem::Create(const CBstr& keyText, const CRemApiLinkXPtr& link, LONG baselineId, IDispatch** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  CComObject<CBaselineItem>* made = nullptr;
  const HRESULT hr = CComObject<CBaselineItem>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  // Keeps the object alive while it is filled; should the QueryInterface below fail, releasing
  // this pointer also lets the object go.
  CComPtr<CComObject<CBaselineItem>> held(made);
  held->keyText_ = keyText;
  held->link_ = link;
  held->baselineId_ = baselineId;
  return held->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(item));
}

HRESULT CBaselineItem::get_Baseline(IBaseline** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CComPtr<IDispatch> factory;
  CRemApiLinkXPtr asking = link_;
  HRESULT hr = asking.GetBaselineFactory(&factory);
  if (FAILED(hr)) return hr;
  VARIANT key;
  VariantInit(&key);
  // A VT_I4 variant owns no memory, so this key needs no VariantClear, unlike the text key in
  // get_Entity.
  key.vt = VT_I4;
  key.lVal = baselineId_;
  CComPtr<IDispatch> baseline;
  if (FAILED(hr = ItemOf(factory.get(), key, &baseline))) return hr;
  if (!baseline) return E_POINTER;
  return baseline->QueryInterface(IBaseline::kIid, reinterpret_cast<void**>(pVal));
}

HRESULT CBaselineItem::get_Entity(IDispatch** pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  // Parsing only serves to learn the table that picks the factory; the look-up itself uses the
  // whole text, so the baseline part reaches the factory too.
  const std::unique_ptr<CExtensibleID> key = CExtensibleID::Parse(keyText_);
  if (!key) return E_UNEXPECTED;
  CComPtr<IDispatch> factory;
  CRemApiLinkXPtr asking = link_;
  HRESULT hr = asking.GetFactoryByTableName(key->GetType(), &factory);
  if (FAILED(hr)) return hr;
  VARIANT text;
  VariantInit(&text);
  keyText_.CopyToVariant(&text);
  hr = ItemOf(factory.get(), text, pVal);
  VariantClear(&text);
  return hr;
}
