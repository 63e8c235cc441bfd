// The factory's side of its filters: the list of a filter text, the
// refresh of a list, the field objects, new filters, and the source the
// filters hold.
#include "client/framework/factory/factory_filter_source.h"

#include <mutex>
#include <string_view>

#include "client/core/values/variant_list.h"
#include "client/framework/factory/base_factory.h"
#include "client/framework/fields/system_fields.h"
#include "client/framework/lists/create_list.h"
#include "client/framework/lists/filter_keeps_hierarchy.h"
#include "client/framework/factory/factory_list_source.h"
#include "client/framework/filter_objects/filter_create.h"
#include "client/framework/filter_objects/project_filter.h"
#include "client/idl/entity_base.h"
#include "platform/automation/safearray.h"
#include "platform/com/com_ptr.h"
#include "platform/text/case.h"

namespace {

constexpr std::u16string_view kForceRefresh = u"[force_refresh]";

}  // namespace

void CFactoryFilterSource::Detach() {
  const std::unique_lock guard(lock_);
  factory_ = nullptr;
}

HRESULT CFactoryFilterSource::NewList(const CBstr& filterText, IList** list) {
  const std::shared_lock guard(lock_);
  return factory_ ? factory_->NewList(filterText, list) : E_UNEXPECTED;
}

HRESULT CFactoryFilterSource::RefreshList(IList* list) {
  const std::shared_lock guard(lock_);
  return factory_ ? factory_->RefreshList(list) : E_UNEXPECTED;
}

HRESULT CFactoryFilterSource::Fields(IList** fields) {
  const std::shared_lock guard(lock_);
  return factory_ ? factory_->Fields(fields) : E_UNEXPECTED;
}

HRESULT CFactoryFilterSource::NewFilter(IDispatch** filter) {
  const std::shared_lock guard(lock_);
  return factory_ ? factory_->NewFilter(filter) : E_UNEXPECTED;
}

HRESULT CFactoryFilterSource::EntityTypes(ISupportEntityTypes** types) {
  const std::shared_lock guard(lock_);
  return factory_ ? factory_->EntityTypes(types) : E_UNEXPECTED;
}

HRESULT CBaseFactory::NewList(const CBstr& filterText, IList** list) {
  return NewListInternal(filterText, nullptr, list);
}

HRESULT CBaseFactory::NewListInternal(const CBstr& filterText, IUnknown* grouping, IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  const bool force = StartsWithNoCase(filterText.View(), kForceRefresh);
  const CBstr filter = force ? CBstr(filterText.View().substr(kForceRefresh.size())) : filterText;

  // Filled by the caller; nothing to ask the server.
  if (qv::text::EqualsNoCase(filter.View(), u"[empty]")) {
    const qv::sys::CriticalSectionLock guard(lock_);
    return MakeList(filter, nullptr, list);
  }
  if (grouping) return ListThroughGrouping(filter, force, grouping, list);
  if (!force && GetCachedList(filter, list) == S_OK) return S_OK;
  return FetchListOfItems(filter, force, nullptr, list);
}

HRESULT CBaseFactory::FetchListOfItems(const CBstr& filter, bool force, IGroupingItemReader* grouping,
                                       IList** list) {
  const qv::sys::CriticalSectionLock guard(lock_);
  if (!project_) return Fail(1021, u"Not connected to a project.");
  FetchListParams params(filter, GetDefaultFieldsText());
  HRESULT hr = S_OK;
  if (force) {
    VARIANT array;
    VariantInit(&array);
    hr = FetchItemArray(filter, &array, grouping, &params.total);
    if (FAILED(hr)) return hr;
    if (array.vt == (VT_ARRAY | VT_VARIANT)) {
      LONG low = 0;
      LONG high = -1;
      SafeArrayGetLBound(array.parray, 1, &low);
      SafeArrayGetUBound(array.parray, 1, &high);
      for (LONG i = low; i <= high; ++i) {
        VARIANT key;
        VariantInit(&key);
        if (SUCCEEDED(SafeArrayGetElement(array.parray, &i, &key))) params.keys.push_back(key);
      }
    }
    VariantClear(&array);
  } else {
    params.grouping = grouping;
    hr = FetchList(params);
    if (FAILED(hr)) return hr;
  }

  // A grouped list whose filter keeps the hierarchy keeps the in-filter
  // flags: the children lists read them per child.
  const bool keepHierarchy = grouping != nullptr && FilterKeepsHierarchy(filter.View());
  CComPtr<IList> made;
  if (FAILED(hr = MakeList(filter, &params, &made, keepHierarchy))) return hr;
  PutCachedList(filter, made.get());
  return made.CopyTo(list);
}

HRESULT CBaseFactory::MakeList(const CBstr& filter, FetchListParams* fetched, IList** list, bool keepHierarchy) {
  // A fetched list holds keys and has the factory make each item when it
  // is read; an empty one holds what its caller adds, new items included.
  static const std::vector<VARIANT> kNoKeys;
  static const std::vector<bool> kNoFlags;
  return CreateList(FactoryListSite{link_, tableName_}, filter, FactoryListOwner{listSource_, ListKeeper()},
                    fetched ? fetched->keys : kNoKeys, fetched ? fetched->inFilter : kNoFlags, keepHierarchy,
                    fetched != nullptr, list, fetched ? fetched->total : -1);
}

HRESULT CBaseFactory::RefreshList(IList* list) {
  if (!list) return E_POINTER;
  LONG count = 0;
  HRESULT hr = list->get_Count(&count);
  if (FAILED(hr)) return hr;
  const qv::sys::CriticalSectionLock guard(lock_);
  for (LONG i = 1; i <= count; ++i) {
    VARIANT item;
    VariantInit(&item);
    hr = list->get_Item(i, &item);
    if (FAILED(hr)) return hr;
    CComPtr<IBaseField> entity;
    if (item.vt == VT_DISPATCH && item.pdispVal) {
      item.pdispVal->QueryInterface(IBaseField::kIid, reinterpret_cast<void**>(&entity));
    }
    VariantClear(&item);
    // A list of this factory holds only its items; anything else is not
    // ours to read again.
    if (!entity) return E_INVALIDARG;
    if (FAILED(hr = entity->Refresh())) return hr;
  }
  return S_OK;
}

HRESULT CBaseFactory::Fields(IList** fields) {
  if (!fields) return E_POINTER;
  *fields = nullptr;
  const qv::sys::CriticalSectionLock guard(lock_);
  if (!project_) return Fail(1021, u"Not connected to a project.");
  std::shared_ptr<CSystemFields> metadata;
  {
    const auto projectLock = project_->Lock();
    metadata = std::dynamic_pointer_cast<CSystemFields>(project_->SystemFields(link_));
  }
  if (!metadata) return Fail(5010, u"Invalid project data pointer.");
  return metadata->CreateFieldsList(tableName_, fields, link_);
}

HRESULT CBaseFactory::NewFilter(IDispatch** filter) {
  if (!filter) return E_POINTER;
  *filter = nullptr;
  const qv::sys::CriticalSectionLock guard(lock_);
  std::shared_ptr<IFilterFields> fields;
  const HRESULT hr = ProjectFilterFieldsOf(link_, fields);
  if (FAILED(hr)) return hr;
  return IsHierarchical() ? CreateHierarchyFilter(filterSource_, tableName_, fields, filter)
                          : CreateFactoryFilter(filterSource_, tableName_, fields, filter);
}

HRESULT CBaseFactory::EntityTypes(ISupportEntityTypes** types) {
  if (types) *types = nullptr;
  return E_NOINTERFACE;
}
