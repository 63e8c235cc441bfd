/*
 * Sorts by stable insertion and wraps objects in a value list, handed over only once complete.
 */
#include "client/entities/customization/rbt/rbt_list_order.h"

#include "client/core/values/variant_list.h"
#include "platform/com/com_ptr.h"

namespace qv::customization::rbt {

std::vector<std::size_t> InsertionOrder(const std::vector<LONG>& keys,
                                        const std::function<bool(LONG own, LONG placed)>& goesBefore) {
  std::vector<std::size_t> placed;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    auto at = placed.begin();
    while (at != placed.end() && !goesBefore(keys[i], keys[*at])) ++at;
    placed.insert(at, i);
  }
  return placed;
}

HRESULT MakeObjectList(const std::vector<IDispatch*>& objects, IList** list) {
  CComPtr<IList> made;
  HRESULT hr = CVariantList::CreateList(&made);
  if (FAILED(hr)) return hr;
  for (IDispatch* object : objects) {
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_DISPATCH;
    item.pdispVal = object;
    // On failure the partial list is released and *list stays untouched.
    if (FAILED(hr = made->Add(item))) return hr;
  }
  *list = made.Detach();
  return S_OK;
}

}  // namespace qv::customization::rbt
