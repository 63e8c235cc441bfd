// The children lists of a factory class: what the children-lists building
// (children_lists) asks of the factory, answered by the factory template.
#include "client/framework/factory_template/template_child_lists.h"

#include "client/framework/children_lists/children_lists.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/factory_template_core.h"
#include "client/idl/grouping.h"

HRESULT CTemplateChildLists::CreateFactoryForParent(IUnknown* parent, IDispatch** factory) {
  return factory_.CreateFactoryForParent(parent, factory);
}

HRESULT CTemplateChildLists::CreateChildList(IDispatch* owner, const CBstr& filterText,
                                             const std::vector<VARIANT>& keys, const std::vector<bool>& inFilter,
                                             bool hierarchical, IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  CComPtr<IFactoryTemplate> bound;
  if (!owner || FAILED(owner->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&bound))) || !bound) {
    return E_NOINTERFACE;
  }
  CFactoryTemplateCore& parentFactory = bound->Core();
  FetchListParams fetched(filterText, CBstr());
  // Room first: a copy made is then always taken, never dropped by a
  // failing growth.
  fetched.keys.reserve(keys.size());
  for (const VARIANT& key : keys) {
    VARIANT copy;
    VariantInit(&copy);
    const HRESULT hr = VariantCopy(&copy, &key);
    if (FAILED(hr)) return hr;
    fetched.keys.push_back(copy);
  }
  fetched.inFilter = inFilter;
  const CBaseFactory::ScopedLock guard(&parentFactory);
  return parentFactory.MakeList(filterText, &fetched, list, hierarchical);
}

HRESULT CTemplateChildLists::CreateGroupingManager(IGroupingManager** manager) {
  if (!manager) return E_POINTER;
  *manager = nullptr;
  CComPtr<IDispatch> made;
  const HRESULT hr = factory_.GetGroupingManager(&made);
  if (FAILED(hr)) return hr;
  if (!made) return E_UNEXPECTED;
  return made->QueryInterface(IID_IGroupingManager, reinterpret_cast<void**>(manager));
}

std::u16string CTemplateChildLists::OwnerIdFieldName() {
  const char16_t* column = factory_.GetOwnerIdFieldName();
  return column ? std::u16string(column) : std::u16string();
}

HRESULT CFactoryTemplateCore::GetChildrenListsBody(IDispatch* filter, IList* parents, IDispatch** lists) {
  CTemplateChildLists children(*this);
  ChildListsById byParent;
  // As every entry of the factory: an exception on the way (a parent of
  // another component, memory running out) is the factory's error, and
  // what the call made goes with it.
  try {
    return GetChildrenListsImpl(children, filter, parents, byParent, lists);
  } catch (...) {
    return FailCaught();
  }
}
