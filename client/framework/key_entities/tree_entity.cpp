/*
 * Gathers the children of a tree node by walking its child factories' lists, in order, into one
 * new list; the inherited get_Count and get_Child reach it through the virtual GetChildren.
 */
#include "client/framework/key_entities/tree_entity.h"

#include "client/core/values/variant_list.h"

HRESULT CQvBaseTreeField::GetChildren(IList** children, IDispatch*, const CRemApiLinkXPtr& link) {
  if (!children) return E_POINTER;
  *children = nullptr;
  LONG id = 0;
  // The id is not used further; a node whose id is not a 32-bit number fails here, before a
  // factory is asked.
  HRESULT hr = GetNodeId(&id);
  if (FAILED(hr)) return hr;
  // Filled apart from the caller's pointer, which stays null until every list has been read, so a
  // failure does not hand out a partial list.
  CComPtr<IList> made;
  if (FAILED(hr = CVariantList::CreateList(&made))) return hr;
  std::vector<CComPtr<IBaseFactory>> factories;
  if (FAILED(hr = GetChildFactories(factories, link))) return hr;
  for (const CComPtr<IBaseFactory>& factory : factories) {
    if (!factory) return E_POINTER;
    CComPtr<IList> list;
    BSTR none = SysAllocString(u"");
    hr = factory->NewList(none, &list);
    SysFreeString(none);
    if (FAILED(hr)) return hr;
    if (!list) return E_POINTER;
    LONG count = 0;
    if (FAILED(hr = list->get_Count(&count))) return hr;
    for (LONG i = 1; i <= count; ++i) {
      VARIANT item;
      VariantInit(&item);
      if (FAILED(hr = list->get_Item(i, &item))) return hr;
      // Each child goes in as an object.
      if (item.vt != VT_DISPATCH && FAILED(hr = VariantChangeType(&item, &item, 0, VT_DISPATCH))) {
        VariantClear(&item);
        return hr;
      }
      hr = made->Add(item);
      VariantClear(&item);
      if (FAILED(hr)) return hr;
    }
  }
  *children = made.Detach();
  return S_OK;
}
