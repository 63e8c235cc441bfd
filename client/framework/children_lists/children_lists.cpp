#include "client/framework/children_lists/children_lists.h"

#include <string>
#include <vector>

#include "client/core/values/variant_list.h"
#include "client/framework/children_lists/child_filters.h"
#include "client/framework/children_lists/list_item_helpers.h"
#include "client/framework/lists/filter_keeps_hierarchy.h"
#include "client/idl/filter.h"
#include "client/idl/hierarchy_list.h"
#include "client/idl/list.h"
#include "platform/automation/bstr.h"
#include "platform/com/com_ptr.h"

namespace {

// The keys of one group; cleared however the group's step ends.
struct GroupKeys {
  std::vector<VARIANT> keys;
  GroupKeys() = default;
  ~GroupKeys() {
    for (VARIANT& key : keys) VariantClear(&key);
  }
  GroupKeys(const GroupKeys&) = delete;
  GroupKeys& operator=(const GroupKeys&) = delete;
};

// The children of one group as keys, at the group's positions of the
// grouped items, and with the hierarchy kept their in-filter flags. Flags
// the grouped list cannot tell (it keeps none, or not one per item) are
// left out for the whole group: its list then answers that it does not
// know either, rather than claim that every child matched.
HRESULT CollectGroup(IGroupingItem* group, IList* ids, IHierarchySupportList* flags, bool hierarchical,
                     GroupKeys& keys, std::vector<bool>& inFilter) {
  LONG count = 0;
  HRESULT hr = group->get_ItemCount(&count);
  if (FAILED(hr)) return hr;
  CComPtr<_IGroupingItemInternal> internal;
  if (FAILED(group->QueryInterface(IID__IGroupingItemInternal, reinterpret_cast<void**>(&internal))) || !internal) {
    return E_NOINTERFACE;
  }
  LONG first = 1;
  if (FAILED(hr = internal->get_FirstItemIndex(&first))) return hr;
  if (count > 0 && !ids) return E_UNEXPECTED;
  bool flagsKnown = hierarchical && flags;
  for (LONG j = 0; j < count; ++j) {
    VARIANT key;
    VariantInit(&key);
    if (FAILED(hr = ids->get_Item(first + j, &key))) return hr;
    keys.keys.push_back(key);
    if (!flagsKnown) continue;
    VARIANT_BOOL matched = VARIANT_FALSE;
    if (FAILED(hr = flags->get_IsInFilter(first + j, &matched))) return hr;
    if (hr == S_FALSE) {
      flagsKnown = false;
    } else {
      inFilter.push_back(matched != VARIANT_FALSE);
    }
  }
  if (!flagsKnown) inFilter.clear();
  return S_OK;
}

}  // namespace

HRESULT CreateEmptyChildList(IChildListFactory& factory, IUnknown* parent, const CBstr& filterText,
                             bool hierarchical, IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  CComPtr<IDispatch> owner;
  const HRESULT hr = factory.CreateFactoryForParent(parent, &owner);
  if (FAILED(hr)) return hr;
  return factory.CreateChildList(owner.get(), filterText, {}, {}, hierarchical, list);
}

HRESULT FillChildrenLists(IChildListFactory& factory, IGroupingManager* grouping, IList* parents,
                          const CBstr& filterText, bool hierarchical, ChildListsById& lists,
                          ItemsById& parentsById) {
  if (!grouping || !parents) return E_POINTER;
  // The groups first: asking for them runs the one grouped request.
  CComPtr<IList> groups;
  HRESULT hr = grouping->GroupList(&groups);
  if (FAILED(hr)) return hr;
  CComPtr<IList> items;
  if (FAILED(hr = grouping->ItemList(&items))) return hr;
  CComPtr<IList> ids;
  if (items) {
    CComPtr<_IListEx> keyed;
    if (FAILED(items->QueryInterface(IID__IListEx, reinterpret_cast<void**>(&keyed))) || !keyed) {
      return E_NOINTERFACE;
    }
    if (FAILED(hr = keyed->GetIdList(&ids))) return hr;
  }
  // The children's in-filter flags, when the hierarchy is kept; a grouped
  // list that keeps none leaves them unknown.
  CComPtr<IHierarchySupportList> flags;
  if (hierarchical && items &&
      FAILED(items->QueryInterface(IID_IHierarchySupportList, reinterpret_cast<void**>(&flags)))) {
    flags.Release();
  }
  if (FAILED(hr = CopyListItems(parents, parentsById))) return hr;

  LONG count = 0;
  if (groups && FAILED(hr = groups->get_Count(&count))) return hr;
  for (LONG position = 1; position <= count; ++position) {
    HeldValue held;
    if (FAILED(hr = groups->get_Item(position, &held.v))) return hr;
    IUnknown* object = ObjectOfItem(held.v);
    CComPtr<IGroupingItem> group;
    if (!object || FAILED(object->QueryInterface(IID_IGroupingItem, reinterpret_cast<void**>(&group))) || !group) {
      return E_NOINTERFACE;
    }
    GroupKeys keys;
    std::vector<bool> inFilter;
    if (FAILED(hr = CollectGroup(group.get(), ids.get(), flags.get(), hierarchical, keys, inFilter))) {
      return hr;
    }
    BSTR read = nullptr;
    hr = group->get_FieldValue(&read);
    const CBstr value(read, false);
    if (FAILED(hr)) return hr;

    // A group the server sent for no parent of the call has nobody to own
    // its list: the factory refuses a null parent (E_NOTIMPL).
    const auto parent = parentsById.find(value.Str());
    IUnknown* owner = parent == parentsById.end() ? nullptr : parent->second.get();
    CComPtr<IDispatch> childFactory;
    if (FAILED(hr = factory.CreateFactoryForParent(owner, &childFactory))) return hr;
    CComPtr<IList> list;
    if (FAILED(hr = factory.CreateChildList(childFactory.get(), filterText, keys.keys, inFilter, hierarchical, &list))) {
      return hr;
    }
    lists.insert_or_assign(value.Str(), std::move(list));
  }
  parentsById.clear();
  return hr;
}

HRESULT GetChildrenListsImpl(IChildListFactory& factory, IDispatch* filter, IList* parents, ChildListsById& lists,
                             IDispatch** result) {
  if (!result) return E_POINTER;
  *result = nullptr;
  if (!filter || !parents) return E_POINTER;
  // Whatever the call stored is dropped with a failure, so that no list,
  // and no factory a list keeps, outlives it.
  struct DropOnFailure {
    ChildListsById& lists;
    bool done = false;
    ~DropOnFailure() {
      if (!done) lists.clear();
    }
  } drop{lists};

  // Every change goes to a copy: the caller's filter is only read.
  CComPtr<_IQvFilterInternal2> internal;
  if (FAILED(filter->QueryInterface(IID__IQvFilterInternal2, reinterpret_cast<void**>(&internal))) || !internal) {
    return E_NOINTERFACE;
  }
  CComPtr<IQvFilter> given;
  if (FAILED(filter->QueryInterface(IID_IQvFilter, reinterpret_cast<void**>(&given))) || !given) {
    return E_NOINTERFACE;
  }
  CComPtr<IDispatch> copy;
  HRESULT hr = internal->get_Clone(&copy);
  if (FAILED(hr)) return hr;
  if (!copy) return E_UNEXPECTED;

  CBstr idText;
  if (FAILED(hr = BuildIdOrFilter(parents, idText))) return hr;
  const CBstr column(factory.OwnerIdFieldName());
  if (FAILED(hr = CombineFilters(column, idText, copy.get()))) return hr;

  BSTR read = nullptr;
  hr = given->get__Text(&read);
  const CBstr filterText(read, false);
  if (FAILED(hr)) return hr;
  const bool hierarchical = FilterKeepsHierarchy(filterText.View());

  // No parents, no children: an empty id text would leave the owner column
  // without a condition and fetch the children of every parent there is,
  // none of which this call could own.
  if (!idText.IsEmpty()) {
    CComPtr<IGroupingManager> grouping;
    if (FAILED(hr = factory.CreateGroupingManager(&grouping))) return hr;
    if (!grouping) return E_UNEXPECTED;
    if (FAILED(hr = grouping->put_Filter(copy.get()))) return hr;
    BSTR name = qv::AllocBstr(column.View());
    hr = grouping->put_Group(name, 1);
    SysFreeString(name);
    if (FAILED(hr)) return hr;
    ItemsById parentsById;
    if (FAILED(hr = FillChildrenLists(factory, grouping.get(), parents, filterText, hierarchical, lists,
                                      parentsById))) {
      return hr;
    }
  }

  CComPtr<IList> answer;
  if (FAILED(hr = CVariantList::CreateList(&answer))) return hr;
  LONG count = 0;
  if (FAILED(hr = parents->get_Count(&count))) return hr;
  for (LONG i = 1; i <= count; ++i) {
    CComPtr<IBaseField> parent;
    std::u16string id;
    if (FAILED(hr = EntityAt(parents, i, parent, id))) return hr;
    CComPtr<IList> list;
    // A parent listed twice gets its children the first time only.
    const auto found = lists.find(id);
    if (found != lists.end()) {
      list = std::move(found->second);
      lists.erase(found);
    } else if (FAILED(hr = CreateEmptyChildList(factory, parent.get(), filterText, hierarchical, &list))) {
      return hr;
    }
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_DISPATCH;
    item.pdispVal = list.get();  // borrowed: Add takes its own reference
    if (FAILED(hr = answer->Add(item))) return hr;
  }
  CComPtr<IList> out;
  if (FAILED(hr = answer->QueryInterface(IID_IList, reinterpret_cast<void**>(&out)))) return hr;
  drop.done = true;
  *result = out.Detach();
  return S_OK;
}
