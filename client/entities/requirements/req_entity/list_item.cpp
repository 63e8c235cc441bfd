/*
 * Fetches one list item as an object, with null for a failed read or another type.
 */
#include "client/entities/requirements/req_entity/list_item.h"

namespace qv::requirements {

CComPtr<IDispatch> ObjectAt(IList* list, LONG index) {
  VARIANT item;
  VariantInit(&item);
  CComPtr<IDispatch> object;
  if (SUCCEEDED(list->get_Item(index, &item)) && item.vt == VT_DISPATCH && item.pdispVal) {
    object = CComPtr<IDispatch>(item.pdispVal);
  }
  // Runs on every path, since an item of another type may also hold something to release.
  VariantClear(&item);
  return object;
}

}  // namespace qv::requirements
