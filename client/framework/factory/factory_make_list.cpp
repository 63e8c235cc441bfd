// The one place the factory's lists are made: the items of the keys, in
// their order, as the factory's automation items.
#include "client/core/values/variant_list.h"
#include "client/framework/factory/base_factory.h"
#include "platform/com/com_ptr.h"

HRESULT CBaseFactory::MakeList(const CBstr&, FetchListParams* fetched, IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  CComPtr<IList> made;
  HRESULT hr = CVariantList::CreateList(&made);
  if (FAILED(hr)) return hr;
  if (fetched) {
    for (const VARIANT& key : fetched->keys) {
      CComPtr<IDispatch> item;
      if (FAILED(hr = get_Item(key, &item))) return hr;
      VARIANT value;
      VariantInit(&value);
      value.vt = VT_DISPATCH;
      value.pdispVal = item.Detach();
      hr = made->Add(value);
      VariantClear(&value);
      if (FAILED(hr)) return hr;
    }
  }
  return made.CopyTo(list);
}
