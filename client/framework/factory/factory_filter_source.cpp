// The factory's side of its filters: the list of a filter text, the
// refresh of a list, the field objects, new filters, and the source the
// filters hold.
#include "client/framework/factory/factory_filter_source.h"

#include <mutex>
#include <string_view>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/core/records/list_markers.h"
#include "client/core/values/variant_list.h"
#include "client/framework/factory/base_factory.h"
#include "client/framework/fields/system_fields.h"
#include "client/framework/filters/base_filter.h"
#include "client/framework/lists/create_list.h"
#include "client/framework/lists/filter_keeps_hierarchy.h"
#include "client/framework/factory/factory_list_source.h"
#include "client/framework/filter_objects/filter_create.h"
#include "client/framework/filter_objects/project_filter.h"
#include "client/idl/entity_base.h"
#include "client/idl/factory_base.h"
#include "platform/automation/safearray.h"
#include "platform/com/com_ptr.h"
#include "platform/text/case.h"

namespace {

constexpr std::u16string_view kIncludeStepParams = u"[include_step_params]";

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
  // Whatever goes wrong below, the caller gets an HRESULT, never an
  // exception (the trace's own record may not find the memory either); the
  // factory's lock is left by its guard on the way out.
  try {
    const CLogRecord trace("NewList", true, true, true, this, g_pLogMQ);
    return NewListRoads(NewListText::Read(filterText), grouping, list);
  } catch (...) {
    return FailCaught();
  }
}

HRESULT CBaseFactory::FailCaught() const {
  try {
    throw;
  } catch (const qv::ComError& error) {
    return Fail(error);
  } catch (...) {
    const GUID source = typeInfo_ ? typeInfo_->typeGuid : GUID{};
    return Global::MakeQvError(5000, source, IID_IBaseFactory);
  }
}

NewListText NewListText::Read(const CBstr& given) {
  NewListText read;
  CBaseFilter::IsEmptySkipList(given, read.skipCache, read.empty);
  std::u16string_view text = given.View();
  if (StartsWithNoCase(text, kForceRefreshMark)) {
    read.force = true;
    text.remove_prefix(kForceRefreshMark.size());
  }
  // Only right at the head, and only after the other marker: a text that
  // starts with this one keeps a "[force_refresh]" behind it as text.
  if (StartsWithNoCase(text, kIncludeStepParams)) {
    read.stepParams = true;
    read.stepText = CBstr(text);
    text.remove_prefix(kIncludeStepParams.size());
  }
  read.text = CBstr(text);
  read.keepHierarchy = FilterKeepsHierarchy(text);
  return read;
}

HRESULT CBaseFactory::NewListRoads(NewListText request, IUnknown* grouping, IList** list) {
  // Looked up whatever the text is; only a forced list skips it.
  if (!request.force) {
    CComPtr<IList> cached;
    const HRESULT hr = GetCachedList(request.text, &cached);
    if (FAILED(hr)) return hr;
    // A grouped list answers from the cache only while its groups are
    // cached with it, or its manager would find items without groups.
    if (hr == S_OK && grouping) {
      CComPtr<IList> groups;
      if (GetCachedList(CBstr(u"GROUPING") + request.text, &groups) != S_OK) cached.Release();
    }
    if (cached) {
      *list = cached.Detach();
      return S_OK;
    }
  }
  return grouping ? ListThroughGrouping(request, grouping, list) : FetchListOfItems(request, nullptr, list);
}

HRESULT CBaseFactory::FetchListOfItems(NewListText& request, IGroupingItemReader* grouping, IList** list) {
  const qv::sys::CriticalSectionLock guard(lock_);
  CComPtr<IList> made;
  HRESULT hr = S_OK;
  if (request.empty) {
    // Nothing to ask the server: an empty list its caller fills.
    if (FAILED(hr = MakeList(request.text, nullptr, &made))) return hr;
  } else {
    if (!project_) return Fail(1021, u"Not connected to a project.");
    // "[Filter]" alone is no filter; a forced fetch leaves that to
    // FetchItemArray, so that its list keeps the text it was asked with.
    if (!request.force && qv::text::EqualsNoCase(request.text.View(), u"[Filter]")) request.text = CBstr();
    FetchListParams params(request.stepParams && !request.force ? request.stepText : request.text,
                           GetDefaultFieldsText());
    params.keepHierarchy = request.keepHierarchy;
    params.grouping = grouping;
    if (request.force) {
      if (FAILED(hr = FetchKeysPastCache(request.text, params))) return hr;
    } else if (FAILED(hr = FetchList(params))) {
      return hr;
    }
    if (FAILED(hr = MakeList(request.text, &params, &made))) return hr;
  }
  // The cache takes no lists of texts the filters mark as passing it by;
  // whether it took this one does not change the answer.
  if (!request.skipCache) PutCachedList(request.text, made.get());
  *list = made.Detach();
  return S_OK;
}

HRESULT CBaseFactory::FetchKeysPastCache(const CBstr& text, FetchListParams& params) {
  // Let go on every way out, an exception's too.
  struct HeldArray {
    VARIANT v;
    HeldArray() { VariantInit(&v); }
    ~HeldArray() { VariantClear(&v); }
    HeldArray(const HeldArray&) = delete;
    HeldArray& operator=(const HeldArray&) = delete;
  } array;
  HRESULT hr = FetchItemArray(text, &array.v, &params.inFilter, &params.total, params.grouping);
  if (SUCCEEDED(hr) && array.v.vt == (VT_ARRAY | VT_VARIANT)) {
    // FetchItemArray makes its arrays from 0.
    LONG high = -1;
    VARIANT* elements = nullptr;
    if (FAILED(hr = SafeArrayGetUBound(array.v.parray, 1, &high))) return hr;
    // The keys' room is made before the array is opened: nothing in the
    // copy loop can throw, so the array is always closed again, and every
    // copy made is taken.
    params.keys.reserve(params.keys.size() + static_cast<std::size_t>(high + 1));
    if (SUCCEEDED(hr = SafeArrayAccessData(array.v.parray, reinterpret_cast<void**>(&elements)))) {
      for (LONG i = 0; i <= high && SUCCEEDED(hr); ++i) {
        VARIANT key;
        VariantInit(&key);
        hr = VariantCopy(&key, &elements[i]);
        if (SUCCEEDED(hr)) params.keys.push_back(key);
      }
      const HRESULT unaccessed = SafeArrayUnaccessData(array.v.parray);
      if (SUCCEEDED(hr)) hr = unaccessed;
    }
  }
  return FAILED(hr) ? hr : S_OK;
}

HRESULT CBaseFactory::MakeList(const CBstr& filter, FetchListParams* fetched, IList** list, bool keepHierarchy) {
  // A fetched list holds keys and has the factory make each item when it
  // is read; an empty one holds what its caller adds, new items included.
  static const std::vector<VARIANT> kNoKeys;
  static const std::vector<bool> kNoFlags;
  return CreateList(FactoryListSite{link_, tableName_}, filter, FactoryListOwner{listSource_, ListKeeper()},
                    fetched ? fetched->keys : kNoKeys, fetched ? fetched->inFilter : kNoFlags,
                    keepHierarchy || (fetched && fetched->keepHierarchy),
                    fetched != nullptr, list, fetched ? fetched->total : -1);
}

HRESULT CBaseFactory::RefreshList(IList* list) {
  if (!list) return E_POINTER;
  LONG count = 0;
  HRESULT hr = list->get_Count(&count);
  if (FAILED(hr)) return hr;
  // The items are read before the factory's lock is taken: a list of this
  // factory holds the factory for each item it hands out.
  std::vector<CComPtr<IBaseField>> entities;
  entities.reserve(static_cast<std::size_t>(count));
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
    entities.push_back(std::move(entity));
  }
  const qv::sys::CriticalSectionLock guard(lock_);
  for (const CComPtr<IBaseField>& entity : entities) {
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
  // The store takes its own lock; the metadata may be made here, which
  // may load the customization.
  metadata = std::dynamic_pointer_cast<CSystemFields>(project_->SystemFields(link_));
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
