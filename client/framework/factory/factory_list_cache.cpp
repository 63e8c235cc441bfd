// The factory's lists in the project's list cache, keyed by the factory's
// identity text (the owner's key text) and the filter, and the keys of a filter fetched past the cache.
#include "client/framework/factory/base_factory.h"
#include "client/framework/factory/factory_list_source.h"
#include "client/framework/lists/factory_list.h"
#include "platform/automation/safearray.h"
#include "platform/text/case.h"

namespace {
constexpr LONG kRefresh = 13;
}  // namespace

CBstr CBaseFactory::GetIdentityText() {
  const qv::sys::CriticalSectionLock guard(lock_);
  return subscriptionKey_.text;
}

void CBaseFactory::GetListCacheScope(RefPtr<CProjectData>& project, ULONG& linkId, CBstr& table, CBstr& keyText) {
  keyText = GetIdentityText();
  const qv::sys::CriticalSectionLock guard(lock_);
  project = project_;
  linkId = link_.LinkId();
  table = tableName_;
}

CBstr CBaseFactory::ListKey(const CBstr& filter) { return GetIdentityText() + u"~~" + filter; }

HRESULT CBaseFactory::PutCachedList(const CBstr& filter, IList* list) {
  if (!list) return E_POINTER;
  const qv::sys::CriticalSectionLock guard(lock_);
  if (!project_) return Fail(5010, u"Invalid project data pointer.");
  // A factory list is held through a holder, so that the cache does not
  // keep its factory alive through it.
  CComPtr<IUnknown> holder;
  if (auto* factoryList = dynamic_cast<CFactoryListCore*>(list)) {
    const HRESULT hr = CCachedFactoryList::Create(factoryList, &holder);
    if (FAILED(hr)) return hr;
  } else {
    holder = CComPtr<IUnknown>(list);
  }
  project_->PutCachedList(link_.LinkId(), tableName_, ListKey(filter), holder.get());
  return S_OK;
}

HRESULT CBaseFactory::GetCachedList(const CBstr& filter, IList** list) {
  if (!list) return E_POINTER;
  *list = nullptr;
  // The object the list kept before goes after the lock: it may be the last
  // hold on the factory that filled the list, whose end takes its sources'
  // locks, which come before any factory's.
  CComPtr<IUnknown> formerKeeper;
  const qv::sys::CriticalSectionLock guard(lock_);
  if (!project_) return S_FALSE;
  CComPtr<IUnknown> cached;
  if (project_->GetCachedList(link_.LinkId(), tableName_, ListKey(filter), cached) || !cached) return S_FALSE;
  if (FAILED(cached->QueryInterface(IList::kIid, reinterpret_cast<void**>(list)))) return S_FALSE;
  // The list may have been filled by another factory of the same table
  // and owner, gone since: it is handed out as this factory's.
  if (auto* factoryList = dynamic_cast<CFactoryListCore*>(*list)) {
    formerKeeper = factoryList->BindOwner(listSource_, ListKeeper());
  }
  return S_OK;
}

HRESULT CBaseFactory::RemoveCachedList(const CBstr& filter) {
  const qv::sys::CriticalSectionLock guard(lock_);
  if (!project_) return S_OK;
  if (qv::text::EqualsNoCase(filter.View(), u"[empty]")) {
    project_->RemoveCachedLists(link_.LinkId(), tableName_, GetIdentityText(), 1);
  } else {
    project_->RemoveCachedLists(link_.LinkId(), tableName_, ListKey(filter), 0);
  }
  return S_OK;
}

HRESULT CBaseFactory::InvalidateListCache() {
  const qv::sys::CriticalSectionLock guard(lock_);
  HRESULT hr = S_OK;
  if (tableName_ != u"CROS_REF" && tableName_ != u"COMPARISONS") {
    // S_FALSE (the table has no add mask) lets the lists go as well.
    hr = CheckCanAddItem();
    if (FAILED(hr)) return hr;
  }
  RemoveCachedList(u"[empty]");
  return hr;
}

HRESULT CBaseFactory::ListRefresh(const CBstr& filter, VARIANT* keys) {
  if (!keys) return E_POINTER;
  VariantInit(keys);
  return FetchItemArray(filter, keys);
}

HRESULT CBaseFactory::FetchItemArray(const CBstr& filterText, VARIANT* keys, std::vector<bool>* inFilter,
                                     LONG* total, IGroupingItemReader* grouping) {
  if (!keys) return E_POINTER;
  if (filterText == u"[empty]") return S_FALSE;
  const qv::sys::CriticalSectionLock guard(lock_);
  if (!project_) return Fail(5010, u"Invalid project data pointer.");
  project_->ClearCaches(link_.LinkId(), tableName_, 2 | 4);

  const CBstr filter = qv::text::EqualsNoCase(filterText.View(), u"[Filter]") ? CBstr() : filterText;
  FetchListParams params(filter, GetDefaultFieldsText());
  params.grouping = grouping;
  HRESULT hr = FetchList(params);
  if (FAILED(hr)) return hr;
  if (total) *total = params.total;
  if (inFilter) *inFilter = params.inFilter;
  if (params.keys.empty()) return S_OK;

  SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(params.keys.size()));
  if (!array) return E_OUTOFMEMORY;
  for (LONG i = 0; i < static_cast<LONG>(params.keys.size()); ++i) {
    if (FAILED(hr = SafeArrayPutElement(array, &i, &params.keys[i]))) {
      SafeArrayDestroy(array);
      return hr;
    }
  }
  VariantClear(keys);
  keys->vt = VT_ARRAY | VT_VARIANT;
  keys->parray = array;

  // The cached items of the keys read their values again; what is
  // registered below them (their children, with changes of their own not
  // posted yet) is not theirs to refresh.
  for (const VARIANT& key : params.keys) {
    CBstr text;
    if (key.vt != VT_NULL) KeyToText(key, text);
    CBstr refresh(u"0");
    LONG event = kRefresh;
    project_->QuerySubscriberOf(CKeyedText{typeCode_, text}, event, refresh, nullptr);
  }
  return S_OK;
}
