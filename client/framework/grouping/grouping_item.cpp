/*
 * Builds a tree of groups from the records of a grouped answer. Above the last column, Read hands
 * the same record on to ReadSubGroups, which calls Read for the next column, so it is the deepest
 * group that moves the answer to its next record. A running item index passes through the
 * recursion and gives each group its place in the manager's flat list. get_ItemList later uses
 * that place to copy the group's entities, reaching the manager through a shared link.
 */
#include "client/framework/grouping/grouping_item.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "client/core/errors/global_errors.h"
#include "client/core/values/variant_list.h"
#include "client/framework/automation_wrappers/wrapper_trace.h"
#include "platform/automation/variant.h"
#include "platform/errors/errorinfo.h"
#include "platform/locks/ranked.h"

namespace {

constexpr LONG kUnexpectedError = 5000;  // QvOLE_UNEXPECTED

bool SameValue(const CBstr& a, const CBstr& b) { return a.EqualsNoCase(b); }

// Counts come from the server: a sum that would pass the largest count
// stays there instead of wrapping round to a negative place.
LONG AddCounts(LONG a, LONG b) {
  const long long sum = static_cast<long long>(a) + b;
  if (sum > std::numeric_limits<LONG>::max()) return std::numeric_limits<LONG>::max();
  if (sum < std::numeric_limits<LONG>::min()) return std::numeric_limits<LONG>::min();
  return static_cast<LONG>(sum);
}

HRESULT ListOf(const std::vector<CComPtr<IGroupingItem>>& items, IList** list) {
  CComPtr<IList> made;
  HRESULT hr = CVariantList::CreateList(&made);
  if (FAILED(hr)) return hr;
  for (const CComPtr<IGroupingItem>& item : items) {
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_DISPATCH;
    // The VARIANT only borrows the pointer, so it must not be cleared here: VariantClear would
    // release a reference that was never taken.
    value.pdispVal = item.get();
    hr = made->Add(value);  // Add keeps its own reference
    if (FAILED(hr)) return hr;
  }
  *list = made.Detach();
  return S_OK;
}

}  // namespace

HRESULT CGroupingItem::Read(std::shared_ptr<GroupingManagerLink> manager, CFrec& answer,
                            const std::vector<CBstr>& columns, std::size_t level, const CGroupingItem* parent,
                            LONG& nextItemIndex, CComPtr<IGroupingItem>& item, bool& recordsRemain) {
  recordsRemain = false;
  if (level >= columns.size()) return E_INVALIDARG;
  CComObject<CGroupingItem>* made = nullptr;
  HRESULT hr = CComObject<CGroupingItem>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  // Takes the first reference, so that a failure below frees the half-read group.
  CComPtr<IGroupingItem> held(static_cast<IGroupingItem*>(made));
  made->manager_ = std::move(manager);
  made->fieldName_ = columns[level];
  made->fieldValue_ = answer.Get(made->fieldName_);
  // Taken before any sub-group moves the index. With records Open/High 3, Open/Low 2 and
  // Closed/High 4, Open starts at 1, its sub-groups at 1 and 4, and Closed at 6.
  made->firstItemIndex_ = nextItemIndex;
  made->parent_ = parent;
  if (level + 1 == columns.size()) {
    // A negative count would move the next group back over this one.
    made->itemCount_ = std::max<LONG>(answer.GetLong(u"COUNT"), 0);
    nextItemIndex = AddCounts(nextItemIndex, made->itemCount_);
    // -1 marks a missing server total; get_TotalCount then answers itemCount_.
    made->totalCount_ = answer.Exists(u"TOTAL_RESULTS_COUNT") ? answer.GetLong(u"TOTAL_RESULTS_COUNT") : -1;
    recordsRemain = answer.ReadRecord() == 1;
  } else {
    hr = made->ReadSubGroups(answer, columns, level, nextItemIndex, recordsRemain);
  }
  // The parent is a bare pointer without a reference, good only while the enclosing Read is
  // running; the item can outlive it.
  made->parent_ = nullptr;
  if (FAILED(hr)) return hr;
  item = std::move(held);
  return S_OK;
}

HRESULT CGroupingItem::ReadSubGroups(CFrec& answer, const std::vector<CBstr>& columns, std::size_t level,
                                     LONG& nextItemIndex, bool& recordsRemain) {
  deepest_ = false;
  recordsRemain = true;
  // The first pass sees the record that opened this group, not a new one; a later pass sees the
  // record the last child left unread.
  for (;;) {
    // An entity record, another value of this column or another enclosing
    // group ends this group; the record is left for whoever reads next.
    if (answer.Exists(u"ID")) break;
    if (!SameValue(answer.Get(fieldName_), fieldValue_)) break;
    if (!InAncestors(answer)) break;
    CComPtr<IGroupingItem> child;
    bool childRemain = false;
    const HRESULT hr = Read(manager_, answer, columns, level + 1, this, nextItemIndex, child, childRemain);
    if (FAILED(hr)) return hr;
    itemCount_ = AddCounts(itemCount_, static_cast<CGroupingItem*>(child.get())->itemCount_);
    LONG childTotal = 0;
    static_cast<CGroupingItem*>(child.get())->get_TotalCount(&childTotal);
    // Starts from 0 rather than from the -1 mark: children with totals 10 and 2 must give 12, not
    // 11.
    totalCount_ = AddCounts(totalCount_ == -1 ? 0 : totalCount_, childTotal);
    subGroups_.push_back(std::move(child));
    if (!childRemain) {
      recordsRemain = false;
      break;
    }
  }
  return S_OK;
}

bool CGroupingItem::InAncestors(const CFrec& record) const {
  // Every enclosing group, not only the nearest: with three columns the
  // middle value may repeat under another top-level value.
  for (const CGroupingItem* group = parent_; group; group = group->parent_) {
    if (!SameValue(record.Get(group->fieldName_), group->fieldValue_)) return false;
  }
  return true;
}

HRESULT CGroupingItem::get_FieldName(BSTR* pVal) {
  const CLogRecord trace = ClearedWrapperTrace("get_FieldName", this);
  if (!pVal) return E_POINTER;
  *pVal = fieldName_.AllocSysString();
  return S_OK;
}

HRESULT CGroupingItem::get_FieldValue(BSTR* pVal) {
  const CLogRecord trace = ClearedWrapperTrace("get_FieldValue", this);
  if (!pVal) return E_POINTER;
  *pVal = fieldValue_.AllocSysString();
  return S_OK;
}

HRESULT CGroupingItem::get_ItemCount(LONG* pVal) {
  const CLogRecord trace = ClearedWrapperTrace("get_ItemCount", this);
  if (!pVal) return E_POINTER;
  *pVal = itemCount_;
  return S_OK;
}

HRESULT CGroupingItem::get_TotalCount(LONG* count) {
  if (!count) return E_POINTER;
  *count = totalCount_ == -1 ? itemCount_ : totalCount_;
  return S_OK;
}

HRESULT CGroupingItem::get_FirstItemIndex(LONG* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = firstItemIndex_;
  return S_OK;
}

HRESULT CGroupingItem::get_GroupList(IList** pVal) {
  const CLogRecord trace = ClearedWrapperTrace("get_GroupList", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (deepest_) return S_OK;
  return ListOf(subGroups_, pVal);
}

HRESULT CGroupingItem::get_ItemList(IList** pVal) {
  const CLogRecord trace = ClearedWrapperTrace("get_ItemList", this);
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  // Held over the whole build so that two callers cannot both build the list. ItemList takes the
  // manager's lock inside, so code holding that lock must not wait for this one.
  std::lock_guard<qv::locks::Mutex> hold(itemListLock_);
  if (!itemList_) {
    // An item can outlive its manager. Once the list is built the manager is no longer needed;
    // before that, a manager that is gone gives error 5000.
    const CComPtr<IGroupingManager> manager = manager_ ? manager_->Manager() : CComPtr<IGroupingManager>();
    if (!manager) {
      return Global::MakeQvError(kUnexpectedError, CLSID_GroupingItem, IID_IGroupingItem);
    }
    CComPtr<IList> all;
    HRESULT hr = manager->ItemList(&all);
    if (FAILED(hr)) return hr;
    if (!all) return Global::MakeQvError(kUnexpectedError, CLSID_GroupingItem, IID_IGroupingItem);
    CComObject<CVariantList>* made = nullptr;
    hr = CComObject<CVariantList>::CreateInstance(&made);
    if (FAILED(hr)) return hr;
    CComPtr<IList> list(static_cast<IList*>(made));
    LONG total = 0;
    get_TotalCount(&total);
    made->SetTotalCount(total);
    // Places are 1-based and end is exclusive: first 4 and count 2 copy places 4 and 5. The sum is
    // taken in 64 bits because it may pass the largest LONG.
    const long long end = static_cast<long long>(firstItemIndex_) + itemCount_;
    for (long long at = firstItemIndex_; at < end; ++at) {
      VARIANT value;
      VariantInit(&value);
      hr = all->get_Item(static_cast<LONG>(at), &value);
      if (SUCCEEDED(hr)) hr = list->Add(value);
      VariantClear(&value);
      if (FAILED(hr)) return hr;
    }
    // Stored only when complete, so a failed copy leaves itemList_ empty and the next call starts
    // over.
    itemList_ = std::move(list);
  }
  return itemList_.CopyTo(pVal);
}
