/*
 * Fetches the connection's release tree factories, looks up an item by its numeric id and makes
 * the root folder forget its kept children. The three factory getters run through one helper, so a
 * caller that has checked the HRESULT may use the pointer without a null test.
 * ClearReleaseTreeRoot builds on the folder getter and goes from the factory to its root and from
 * there to the root's internal node interface.
 */
#include "client/entities/releases/release_folders/tree_root.h"

#include "client/idl/factory_base.h"
#include "client/idl/libraries.h"
#include "client/idl/releases.h"
#include "platform/com/com_ptr.h"

namespace {

template <class Getter>
HRESULT Kept(const CRemApiLinkXPtr& link, IDispatch** factory, Getter getter) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  // The getters take the link by non-const reference, so the call is made on a local copy of the
  // const one.
  CRemApiLinkXPtr asking = link;
  const HRESULT hr = getter(asking, factory);
  if (SUCCEEDED(hr) && !*factory) return E_POINTER;
  return hr;
}

}  // namespace

HRESULT ReleaseFolderFactoryOf(const CRemApiLinkXPtr& link, IDispatch** factory) {
  return Kept(link, factory, [](CRemApiLinkXPtr& l, IDispatch** f) { return l.GetReleaseFolderFactory(f); });
}

HRESULT ReleaseFactoryOf(const CRemApiLinkXPtr& link, IDispatch** factory) {
  return Kept(link, factory, [](CRemApiLinkXPtr& l, IDispatch** f) { return l.GetReleaseFactory(f); });
}

HRESULT CycleFactoryOf(const CRemApiLinkXPtr& link, IDispatch** factory) {
  return Kept(link, factory, [](CRemApiLinkXPtr& l, IDispatch** f) { return l.GetCycleFactory(f); });
}

HRESULT ItemOfId(IDispatch* factory, LONG id, IDispatch** item) {
  if (!item) return E_POINTER;
  *item = nullptr;
  if (!factory) return E_POINTER;
  CComPtr<IBaseFactory> items;
  HRESULT hr = factory->QueryInterface(IBaseFactory::kIid, reinterpret_cast<void**>(&items));
  if (FAILED(hr)) return hr;
  // A VT_I4 variant owns no memory, so the key needs no VariantClear on any way out.
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_I4;
  key.lVal = id;
  hr = items->get_Item(key, item);
  if (SUCCEEDED(hr) && !*item) return E_POINTER;
  return hr;
}

HRESULT ClearReleaseTreeRoot(const CRemApiLinkXPtr& link) {
  CComPtr<IDispatch> object;
  HRESULT hr = ReleaseFolderFactoryOf(link, &object);
  if (FAILED(hr)) return hr;
  CComPtr<IReleaseFolderFactory> factory;
  if (FAILED(hr = object->QueryInterface(IReleaseFolderFactory::kIid, reinterpret_cast<void**>(&factory)))) return hr;
  CComPtr<IDispatch> root;
  if (FAILED(hr = factory->get_Root(&root))) return hr;
  // A success without a root would otherwise be dereferenced on the next step.
  if (!root) return E_POINTER;
  CComPtr<ISysTreeNodeInternal> node;
  if (FAILED(hr = root->QueryInterface(ISysTreeNodeInternal::kIid, reinterpret_cast<void**>(&node)))) return hr;
  return node->ClearChildNodes();
}
