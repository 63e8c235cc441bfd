/*
 * Holds a client's grouping columns and filter and fetches the grouped lists when they are first
 * asked for. GroupList and ItemList call RefreshLocked, which sends one request text through the
 * factory; the factory's reader comes back through ReadGroup to build each top-level group, and
 * the finished groups are then picked up from the factory's list cache. A changed filter or column
 * drops held lists, so that a later getter asks again. SetFactory must come before the first
 * refresh.
 */
#include "client/framework/grouping/grouping_manager.h"

#include <new>
#include <utility>

#include "client/core/errors/global_errors.h"
#include "client/core/records/list_markers.h"
#include "client/framework/automation_wrappers/wrapper_trace.h"
#include "client/framework/grouping/grouping_item.h"
#include "platform/errors/errorinfo.h"
#include "platform/locks/ranked.h"

namespace {

constexpr LONG kBadTextError = 5100;      // QvOLE_INVALID_PARAM
constexpr UINT kBadTextMessage = 336;     // "Bad filter format."
constexpr LONG kStoreError = 1002;        // QvOLE_GENERROR
constexpr UINT kStoreMessage = 226;       // "General Stl Error in put_filter"
// Put before the request text to form the groups' cache key; the entities lie under the request
// text alone. The factory's reader must store the groups under the same key.
constexpr OLECHAR kGroupsKeyPrefix[] = u"GROUPING";

HRESULT StoreError() {
  return Global::MakeQvError(kStoreError, kStoreMessage, CLSID_GroupingManager, IID_IGroupingManager);
}

}  // namespace

CGroupingManager::CGroupingManager() : link_(std::make_shared<GroupingManagerLink>(this)) {}

// A plain AddRef could revive an object already being destroyed. If the count drops from 1 to 0
// after the load, the exchange fails and reloads count as 0, and the loop ends with false.
bool CGroupingManager::TryAddRef() {
  LONG count = qv_ref_.load(std::memory_order_relaxed);
  // 0 is the last release; a destroyed object's count is parked high.
  while (count > 0 && count < 0x3FFFFFFF) {
    if (qv_ref_.compare_exchange_weak(count, count + 1, std::memory_order_relaxed)) return true;
  }
  return false;
}

void CGroupingManager::FinalRelease() {
  // Cut first, so that group items still alive stop reaching a manager that is being torn down.
  link_->Detach();
  if (factory_ && !requestText_.IsEmpty()) {
    factory_->RemoveCachedList(requestText_);
    factory_->RemoveCachedList(CBstr(kGroupsKeyPrefix).Concat(requestText_));
  }
  levels_.clear();
  DropLists();
  filter_.Release();
  factory_.reset();
}

// Needs lock_ held, except in FinalRelease. requestText_ is kept, so that the cache entries can
// still be removed later.
void CGroupingManager::DropLists() {
  groupList_.Release();
  itemList_.Release();
}

HRESULT CGroupingManager::get_Filter(IDispatch** pVal) {
  const CLogRecord trace = ClearedWrapperTrace("get_Filter", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  std::lock_guard<qv::locks::RecursiveMutex> hold(lock_);
  if (!filter_) return S_OK;
  return filter_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(pVal));
}

HRESULT CGroupingManager::put_Filter(IDispatch* newVal) {
  const CLogRecord trace = ClearedWrapperTrace("put_Filter", this);
  CComPtr<IQvFilter2> filter;
  if (!newVal || FAILED(newVal->QueryInterface(IID_IQvFilter2, reinterpret_cast<void**>(&filter))) || !filter) {
    return E_INVALIDARG;
  }
  std::lock_guard<qv::locks::RecursiveMutex> hold(lock_);
  DropLists();
  // The old filter moves into the local, which is declared before the lock guard and so is
  // released after the lock is.
  filter_.Swap(filter);
  return S_OK;
}

HRESULT CGroupingManager::get_Group(BSTR Name, LONG* pVal) {
  const CLogRecord trace = ClearedWrapperTrace("get_Group", this);
  if (!pVal) return E_POINTER;
  *pVal = 0;
  std::lock_guard<qv::locks::RecursiveMutex> hold(lock_);
  const auto found = levels_.find(CBstr(Name));
  if (found == levels_.end()) return S_FALSE;
  *pVal = found->second;
  return S_OK;
}

HRESULT CGroupingManager::put_Group(BSTR Name, LONG newVal) {
  const CLogRecord trace = ClearedWrapperTrace("put_Group", this);
  std::lock_guard<qv::locks::RecursiveMutex> hold(lock_);
  groupList_.Release();
  try {
    levels_[CBstr(Name)] = newVal;
  } catch (const std::bad_alloc&) {
    return StoreError();
  }
  return S_OK;
}

HRESULT CGroupingManager::GroupList(IList** pVal) {
  const CLogRecord trace = ClearedWrapperTrace("GroupList", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  std::lock_guard<qv::locks::RecursiveMutex> hold(lock_);
  // Only a manager without columns skips the request; a column of order 0 still leads to a
  // refresh.
  if (levels_.empty()) {
    groupList_.Release();
    return S_OK;
  }
  if (!groupList_) {
    const HRESULT hr = RefreshLocked(false);
    if (FAILED(hr)) return hr;
  }
  if (!groupList_) return S_OK;
  return groupList_.CopyTo(pVal);
}

HRESULT CGroupingManager::ItemList(IList** pVal) {
  const CLogRecord trace = ClearedWrapperTrace("ItemList", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  std::lock_guard<qv::locks::RecursiveMutex> hold(lock_);
  if (!itemList_) {
    const HRESULT hr = RefreshLocked(false);
    if (FAILED(hr)) return hr;
  }
  if (!itemList_) return S_OK;
  return itemList_.CopyTo(pVal);
}

HRESULT CGroupingManager::Refresh() {
  const CLogRecord trace = ClearedWrapperTrace("Refresh", this);
  std::lock_guard<qv::locks::RecursiveMutex> hold(lock_);
  return RefreshLocked(true);
}

HRESULT CGroupingManager::RefreshLocked(bool forced) {
  // Dropped first, so that a request that fails leaves no lists of the old columns or filter
  // behind.
  DropLists();
  if (!factory_) return E_UNEXPECTED;
  CBstr filterText;
  if (filter_) {
    BSTR text = nullptr;
    const HRESULT hr = filter_->get__Text(&text);
    if (FAILED(hr)) return hr;
    filterText.Attach(text, false);
  }
  requestText_ = GroupedRequestText(filterText, levels_);
  // The mark goes only into the text sent. requestText_ stays unmarked because it is the key for
  // the cache lookup below and for the removal in FinalRelease.
  const CBstr sent = forced ? CBstr(kForceRefreshMark).Concat(requestText_) : requestText_;
  CComPtr<IList> items;
  HRESULT hr = factory_->NewListInternal(sent, static_cast<IGroupingManager*>(this), &items);
  if (FAILED(hr)) return hr;
  itemList_ = std::move(items);
  if (!levels_.empty()) {
    CComPtr<IList> groups;
    hr = factory_->GetCachedList(CBstr(kGroupsKeyPrefix).Concat(requestText_), &groups);
    if (FAILED(hr)) return hr;
    groupList_ = std::move(groups);
  }
  return S_OK;
}

// The filter stays; an ItemList after this still asks with it.
HRESULT CGroupingManager::Clear() {
  const CLogRecord trace = ClearedWrapperTrace("Clear", this);
  std::lock_guard<qv::locks::RecursiveMutex> hold(lock_);
  levels_.clear();
  DropLists();
  return S_OK;
}

HRESULT CGroupingManager::IsClear(VARIANT_BOOL* pVal) {
  const CLogRecord trace = ClearedWrapperTrace("IsClear", this);
  if (!pVal) return E_POINTER;
  std::lock_guard<qv::locks::RecursiveMutex> hold(lock_);
  *pVal = levels_.empty() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CGroupingManager::get_Text(BSTR* pVal) {
  const CLogRecord trace = ClearedWrapperTrace("get_Text", this);
  if (!pVal) return E_POINTER;
  std::lock_guard<qv::locks::RecursiveMutex> hold(lock_);
  *pVal = WriteGroupingText(levels_).AllocSysString();
  return S_OK;
}

HRESULT CGroupingManager::put_Text(BSTR newVal) {
  const CLogRecord trace = ClearedWrapperTrace("put_Text", this);
  // Read into a local map before the lock is taken, so a bad text leaves the columns and lists as
  // they were.
  GroupingLevels levels;
  try {
    const HRESULT hr = ReadGroupingText(CBstr(newVal), levels);
    // S_FALSE is a success code, so it needs its own test. Clear also drops the entities, which
    // the path below keeps.
    if (hr == S_FALSE) return Clear();
    if (FAILED(hr)) {
      return Global::MakeQvError(kBadTextError, kBadTextMessage, CLSID_GroupingManager, IID_IGroupingManager);
    }
  } catch (const std::bad_alloc&) {
    return StoreError();
  }
  std::lock_guard<qv::locks::RecursiveMutex> hold(lock_);
  // Groups of other columns would answer GroupList as if they were the new
  // ones; a text that groups by the same columns keeps them.
  if (GroupedRequestText(CBstr(), levels) != GroupedRequestText(CBstr(), levels_)) groupList_.Release();
  levels_.swap(levels);
  return S_OK;
}

HRESULT CGroupingManager::ReadGroup(CFrec& answer, const std::vector<CBstr>& columns, LONG* nextItemIndex,
                                    IDispatch** item, bool* recordsRemain) {
  if (!nextItemIndex || !item || !recordsRemain) return E_POINTER;
  *item = nullptr;
  *recordsRemain = false;
  CComPtr<IGroupingItem> group;
  bool remain = false;
  // Items get the link, not a reference to the manager: the manager holds the groups, so a
  // reference back would form a cycle and neither would be freed.
  const HRESULT hr = CGroupingItem::Read(link_, answer, columns, 0, nullptr, *nextItemIndex, group, remain);
  if (FAILED(hr)) return hr;
  *recordsRemain = remain;
  *item = group.Detach();  // IGroupingItem is an IDispatch
  return S_OK;
}

HRESULT CreateGroupingManager(std::shared_ptr<IGroupingFactory> factory, IDispatch** manager) {
  if (!manager) return E_POINTER;
  *manager = nullptr;
  if (!factory) return E_INVALIDARG;
  CComObject<CGroupingManager>* made = nullptr;
  const HRESULT hr = CComObject<CGroupingManager>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  made->SetFactory(std::move(factory));
  // CreateInstance hands out a count of 0; this is the caller's reference, and nothing after it
  // can fail.
  made->AddRef();
  *manager = static_cast<IGroupingManager*>(made);
  return S_OK;
}
