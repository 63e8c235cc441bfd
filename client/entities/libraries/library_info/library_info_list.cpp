#include "client/entities/libraries/library_info/library_info_list.h"

#include "client/core/values/variant_list.h"

namespace LibraryInfoList {

HRESULT Create(IList** list) { return CVariantList::CreateList(list); }

HRESULT Append(IList* list, ILibraryInfo* info) {
  if (!list || !info) return E_POINTER;
  VARIANT item;
  VariantInit(&item);
  item.vt = VT_DISPATCH;
  item.pdispVal = info;  // borrowed: the list keeps its own reference
  return list->Add(item);
}

}  // namespace LibraryInfoList
