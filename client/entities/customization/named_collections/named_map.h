#pragma once
// The items of a named collection, by name (letter case ignored), in name
// order: the order of every list, search and change text. Each entry keeps
// the item's automation object (the collection's reference) and the item.
// The caller holds the collection's lock.
#include <functional>
#include <map>
#include <string>

#include "client/core/records/frec.h"
#include "client/core/values/variant_list.h"
#include "client/entities/customization/named_collections/flagged_record.h"
#include "platform/com/com_ptr.h"
#include "platform/text/case.h"

namespace qv::customization {

template <class Item>
class NamedMap {
 public:
  struct Entry {
    CComPtr<IDispatch> object;
    Item* item = nullptr;
  };

  void Clear() { items_.clear(); }
  // Replaces whatever was filed under the name.
  void File(const std::u16string& name, IDispatch* object, Item* item) { items_[name] = Entry{object, item}; }
  Item* Find(std::u16string_view name) const {
    const auto found = items_.find(std::u16string(name));
    return found == items_.end() ? nullptr : found->second.item;
  }
  IDispatch* ObjectOf(std::u16string_view name) const {
    const auto found = items_.find(std::u16string(name));
    return found == items_.end() ? nullptr : found->second.object.get();
  }
  // The first item in name order whose number is the id.
  IDispatch* ObjectById(LONG id) const {
    for (const auto& [name, entry] : items_) {
      if (entry.item->Id() == id) return entry.object.get();
    }
    return nullptr;
  }
  // Files the item of `current` under `wanted`; another item of that name
  // (letter case ignored) is refused with `duplicate`.
  HRESULT Rename(const std::u16string& current, const std::u16string& wanted, const std::function<HRESULT()>& duplicate) {
    const auto clash = items_.find(wanted);
    if (clash != items_.end() && !qv::text::EqualsNoCase(clash->first, current)) return duplicate();
    auto node = items_.extract(current);
    if (node.empty()) return S_OK;
    node.key() = wanted;
    items_.insert(std::move(node));
    return S_OK;
  }
  // A new value list of every item, in name order.
  HRESULT List(IList** out) const {
    *out = nullptr;
    CComPtr<IList> list;
    HRESULT hr = CVariantList::CreateList(&list);
    if (FAILED(hr)) return hr;
    for (const auto& [name, entry] : items_) {
      VARIANT item;
      VariantInit(&item);
      item.vt = VT_DISPATCH;
      item.pdispVal = entry.object.get();
      if (FAILED(hr = list->Add(item))) return hr;
    }
    *out = list.Detach();
    return S_OK;
  }
  bool AnyFlagged() const {
    for (const auto& [name, entry] : items_) {
      if (entry.item->Flagged()) return true;
    }
    return false;
  }
  // The change records of the flagged items, one record each.
  CBstr Changes(const std::function<void(const Item&, CFrec&)>& write) const {
    CFrec out;
    bool any = false;
    for (const auto& [name, entry] : items_) {
      if (!entry.item->Flagged()) continue;
      write(*entry.item, out);
      out.EndRecord();
      any = true;
    }
    return any ? out.GetText() : CBstr();
  }

 private:
  std::map<std::u16string, Entry, qv::text::NoCaseLess> items_;
};

}  // namespace qv::customization
