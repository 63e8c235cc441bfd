#pragma once
// What the "Users" and "Groups" sections do alike over their items: both
// walk a snapshot of their map in its order, write the updated items'
// change records, say whether any item changed and hand the items out as a
// list. One copy, so that the two sections cannot drift apart in how a
// commit or a client sees their items.
//
// None of these takes a lock: the sections take the snapshot under their
// own lock and call these on it with the lock let go.
#include <vector>

#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "client/core/values/variant_list.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"
#include "platform/automation/variant.h"
#include "platform/com/com_ptr.h"

namespace qv::customization {

// The map's items in the map's order.
template <class Map>
auto ItemsOf(const Map& map) {
  std::vector<typename Map::mapped_type> items;
  items.reserve(map.size());
  for (const auto& [key, item] : map) items.push_back(item);
  return items;
}

// The change records of the updated items; empty when none is updated.
template <class Ref>
CBstr ChangesOfUpdated(const std::vector<Ref>& items) {
  CFrec records;
  bool any = false;
  for (const auto& item : items) {
    if (!item->IsUpdated()) continue;
    item->WriteChange(records);
    any = true;
  }
  return any ? records.GetText() : CBstr();
}

template <class Ref>
bool AnyUpdated(const std::vector<Ref>& items) {
  for (const auto& item : items) {
    if (item->IsUpdated()) return true;
  }
  return false;
}

// A new list of the items' objects, in the given order; nothing is handed
// out when an item fails.
template <class Ref>
HRESULT ListOfItems(const std::vector<Ref>& items, IList** out) {
  CComPtr<IList> list;
  HRESULT hr = CVariantList::CreateList(&list);
  if (FAILED(hr)) return hr;
  for (const auto& item : items) {
    VARIANT entry;
    VariantInit(&entry);
    entry.vt = VT_DISPATCH;
    if (FAILED(hr = item->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&entry.pdispVal)))) return hr;
    hr = list->Add(entry);
    VariantClear(&entry);
    if (FAILED(hr)) return hr;
  }
  *out = list.Detach();
  return S_OK;
}

}  // namespace qv::customization
