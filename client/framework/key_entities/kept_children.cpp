/*
 * Copies a factory's items into the caller's list one by one, dropping each item's kept children
 * on the way.
 */
#include "client/framework/key_entities/kept_children.h"

#include "client/idl/libraries.h"
#include "platform/com/com_ptr.h"

HRESULT AddFreshChildrenOf(IBaseFactory* factory, bool readAgain, IList* into) {
  if (!factory || !into) return E_POINTER;
  CComPtr<IList> list;
  BSTR none = SysAllocString(u"");
  HRESULT hr = factory->NewList(none, &list);
  SysFreeString(none);
  if (FAILED(hr)) return hr;
  if (!list) return E_POINTER;
  CComPtr<IFactoryList> refreshable;
  // A list without the IFactoryList face is not an error: it is used as NewList gave it.
  if (readAgain && SUCCEEDED(list->QueryInterface(IFactoryList::kIid, reinterpret_cast<void**>(&refreshable)))) {
    if (FAILED(hr = refreshable->Refresh())) return hr;
  }
  LONG count = 0;
  if (FAILED(hr = list->get_Count(&count))) return hr;
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    if (FAILED(hr = list->get_Item(i, &item))) return hr;
    CComPtr<ISysTreeNodeInternal> node;
    if (item.vt == VT_DISPATCH && item.pdispVal) {
      hr = item.pdispVal->QueryInterface(ISysTreeNodeInternal::kIid, reinterpret_cast<void**>(&node));
    } else {
      hr = E_NOINTERFACE;
    }
    // Cleared before it is added, so an item whose clearing fails does not reach the caller's
    // list.
    if (SUCCEEDED(hr)) hr = node->ClearChildNodes();
    if (SUCCEEDED(hr)) hr = into->Add(item);
    // Runs before the error test so that the item is released on both outcomes.
    VariantClear(&item);
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}
