#include "client/framework/lists/create_list.h"

#include "client/core/factories/table_names.h"
#include "client/framework/lists/factory_list.h"
#include "client/framework/lists/hierarchy_support_list.h"
#include "platform/com/com_ptr.h"
#include "platform/com/object.h"
#include "platform/text/case.h"

namespace {

// Makes a list of the class, has fill hand it its contents after the
// link, table and filter text, sets the total and hands it out as IList.
// The reference taken here is the new object's only one until the query:
// dropping it on any failure (or exception) destroys the object.
template <class List, class Fill>
HRESULT MakeFilledList(const FactoryListSite& factory, const CBstr& filterText, LONG totalCount, IList** list,
                       Fill&& fill) {
  CComObject<List>* made = nullptr;
  HRESULT hr = CComObject<List>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  const CComPtr<IFactoryList> hold(made->FactoryFace());
  made->SetSource(factory.link, factory.tableName, filterText);
  if (FAILED(hr = fill(*made))) return hr;
  made->SetTotalCount(totalCount);
  hr = hold->QueryInterface(IID_IList, reinterpret_cast<void**>(list));
  if (FAILED(hr)) *list = nullptr;
  return hr;
}

}  // namespace

HRESULT CreateList(const FactoryListSite& factory, const CBstr& filterText, const FactoryListOwner& owner,
                   const std::vector<VARIANT>& keys, const std::vector<bool>& inFilter, bool keepHierarchy,
                   bool withKeys, IList** list, LONG totalCount) {
  if (!list) return E_POINTER;
  *list = nullptr;
  if (keepHierarchy) {
    return MakeFilledList<CHierarchySupportList>(factory, filterText, totalCount, list,
                                                 [&](CHierarchySupportList& made) {
                                                   made.SetOwner(owner.source, owner.keeper, true);
                                                   const HRESULT hr = made.SetKeys(keys);
                                                   if (SUCCEEDED(hr)) made.SetInFilterFlags(inFilter);
                                                   return hr;
                                                 });
  }
  const auto fillFlat = [&](CFactoryListCore& made) {
    made.SetOwner(owner.source, owner.keeper, withKeys);
    return withKeys ? made.SetKeys(keys) : S_OK;
  };
  if (qv::text::EqualsNoCase(factory.tableName.View(), HOST_TABLE)) {
    return MakeFilledList<CHostFactoryList>(factory, filterText, totalCount, list, fillFlat);
  }
  return MakeFilledList<CFactoryList>(factory, filterText, totalCount, list, fillFlat);
}
