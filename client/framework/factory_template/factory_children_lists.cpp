// The children lists of a factory class: what the children-lists building
// asks of the factory (children_lists) answered by the factory template.
// Each child list is made by the factory bound to its parent, through the
// factory's one list maker, so that it is a list of that factory like any
// other and resolves its keys through it.
#include <vector>

#include "client/framework/children_lists/children_lists.h"
#include "client/framework/factory_template/factory_object.h"
#include "client/framework/factory_template/factory_template_core.h"
#include "client/idl/grouping.h"

namespace {

class CTemplateChildLists final : public IChildListFactory {
 public:
  explicit CTemplateChildLists(CFactoryTemplateCore& factory) : factory_(factory) {}

  HRESULT CreateFactoryForParent(IUnknown* parent, IDispatch** factory) override {
    return factory_.CreateFactoryForParent(parent, factory);
  }

  // The kind of list (flat, or keeping the hierarchy with the flags) is
  // the list maker's choice, from the filter text and the flags handed in.
  HRESULT CreateChildList(IDispatch* owner, const CBstr& filterText, const std::vector<VARIANT>& keys,
                          const std::vector<bool>& inFilter, bool, IList** list) override {
    if (!list) return E_POINTER;
    *list = nullptr;
    CComPtr<IFactoryTemplate> bound;
    if (!owner || FAILED(owner->QueryInterface(IFactoryTemplate::kIid, reinterpret_cast<void**>(&bound))) || !bound) {
      return E_NOINTERFACE;
    }
    CFactoryTemplateCore& parentFactory = bound->Core();
    FetchListParams fetched(filterText, CBstr());
    for (const VARIANT& key : keys) {
      VARIANT copy;
      VariantInit(&copy);
      const HRESULT hr = VariantCopy(&copy, &key);
      if (FAILED(hr)) return hr;
      fetched.keys.push_back(copy);
    }
    fetched.inFilter = inFilter;
    const CBaseFactory::ScopedLock guard(&parentFactory);
    return parentFactory.MakeList(filterText, &fetched, list);
  }

  HRESULT CreateGroupingManager(IGroupingManager** manager) override {
    if (!manager) return E_POINTER;
    *manager = nullptr;
    CComPtr<IDispatch> made;
    const HRESULT hr = factory_.GetGroupingManager(&made);
    if (FAILED(hr)) return hr;
    if (!made) return E_UNEXPECTED;
    return made->QueryInterface(IID_IGroupingManager, reinterpret_cast<void**>(manager));
  }

  std::u16string OwnerIdFieldName() override {
    const char16_t* column = factory_.GetOwnerIdFieldName();
    return column ? std::u16string(column) : std::u16string();
  }

  // The factory's grouped lists keep no in-filter flags of their own: every
  // child they hold counts as one the filter matched.
  HRESULT ReadInFilter(IList* /*groupedItems*/, LONG /*position*/, bool* inFilter) override {
    if (!inFilter) return E_POINTER;
    *inFilter = true;
    return S_OK;
  }

 private:
  CFactoryTemplateCore& factory_;
};

}  // namespace

HRESULT CFactoryTemplateCore::GetChildrenListsBody(IDispatch* filter, IList* parents, IDispatch** lists) {
  CTemplateChildLists children(*this);
  ChildListsById byParent;
  return GetChildrenListsImpl(children, filter, parents, byParent, lists);
}
