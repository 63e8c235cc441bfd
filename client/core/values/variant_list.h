#pragma once
// CVariantList: the value list of the object model, an ordered collection
// of VARIANTs counted from 1 that its holder may change freely. Lists are
// handed between threads, so every access to the items is locked; a bounds
// check and the change it guards happen under one hold of the lock.
#include <cstddef>
#include <mutex>
#include <vector>

#include "client/idl/list.h"
#include "client/idl/zeph.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/locks/ranked.h"

class CVariantList : public CComObjectRootEx<CComMultiThreadModel>,
                     public CComCoClass<CVariantList, &CLSID_List>,
                     public IDispatchImpl<IList>,
                     public IDispatchImpl<IList2>,
                     public IDispatchImpl<_IListEx>,
                     public ISupportErrorInfoImpl<&IID_IList>,
                     public ISupportTotalCount {
 public:
  QV_INTERFACE_MAP_BEGIN(CVariantList)
    QV_INTERFACE(IList)
    QV_INTERFACE(IList2)
    QV_INTERFACE_AS(IDispatch, IList)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE(_IListEx)
    QV_INTERFACE(ISupportTotalCount)
  QV_INTERFACE_MAP_END()

  ~CVariantList();

  // A new empty list, asked for IList.
  static HRESULT CreateList(IList** list);

  HRESULT get_Count(LONG* count) override;
  // A bad position is the invalid-index error 0x80070585.
  HRESULT get_Item(LONG index, VARIANT* item) override;
  // Walks a copy of the items taken now, so changes made while it walks
  // neither race with it nor move it.
  HRESULT get__NewEnum(IUnknown** items) override;
  HRESULT Add(VARIANT item) override;
  HRESULT Remove(LONG index) override;
  // The position must name an existing item: appending is Add's.
  HRESULT Insert(LONG index, VARIANT item) override;
  HRESULT Swap(LONG first, LONG second) override;

  // Like get_Item, a bad position is 0x80070585.
  HRESULT put_Item(LONG index, VARIANT item) override;
  HRESULT Clear() override;
  // Compares values, not storage: see SameValue.
  HRESULT IndexOfItem(VARIANT item, LONG* index) override;
  // The source is read outside the lock, batch by batch, so a source that
  // calls back into this list cannot deadlock; other changes made
  // meanwhile may interleave with the copied items.
  HRESULT CopyFrom(IEnumVARIANT* source, LONG count) override;

  HRESULT IsIdListSupported(VARIANT_BOOL* supported) override;
  HRESULT GetIdList(IList** ids) override;

  // The items held when no total was set.
  HRESULT get_TotalCount(LONG* count) override;

  // The server's count of all matches; -1 when there is none.
  void SetTotalCount(LONG total);

  // The operations every change of the items goes through, so that a list
  // that holds only some kinds of item can narrow them. Positions are
  // 0-based; a bad position is E_INVALIDARG. Each takes the lock itself.
  virtual bool IsValidItem(const VARIANT& item);
  virtual void ClearItems();
  virtual HRESULT ReserveItems(std::size_t count);
  // An item passed by reference is stored as the value it points at.
  virtual HRESULT AppendItem(const VARIANT& item);
  virtual HRESULT InsertItemAt(std::size_t slot, const VARIANT& item);
  virtual HRESULT RemoveItemAt(std::size_t slot);
  virtual HRESULT ReplaceItemAt(std::size_t slot, const VARIANT& item);
  virtual HRESULT SwapItems(std::size_t first, std::size_t second);
  // Replaces the first item held as `was` by `now`, looked for and replaced
  // in one hold of the lock: a change another thread makes meanwhile can
  // never leave `now` in another item's place. Objects are matched by the
  // object held (asking an object who it is must not happen under the
  // lock), other values as IndexOfItem matches them. S_FALSE, nothing
  // changed, when no item is held as `was`.
  HRESULT FindAndReplaceItem(const VARIANT& was, const VARIANT& now);
  // Adds the ID of every entity among the items to the list, in order;
  // other items are skipped.
  virtual HRESULT CopyIdsTo(IList* ids);
  // Whether the first item is an entity; false when empty.
  virtual bool HoldsObjects();

 private:
  // One hold of the list's lock. Items removed under it are released only
  // after the outermost hold ends: releasing an object may run code that
  // calls back into this list.
  class Hold {
   public:
    explicit Hold(CVariantList& list);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    CVariantList& list_;
    std::unique_lock<qv::locks::RecursiveMutex> lock_;
  };

  // The 0-based slot of a position from 1 to Count; false outside.
  bool Slot(LONG index, std::size_t* slot) const;
  // A copy of every item, taken under the lock.
  std::vector<VARIANT> Snapshot();

  qv::locks::RecursiveMutex lock_{qv::locks::Rank::kValueList, "value list"};
  int depth_ = 0;
  std::vector<VARIANT> dropped_;
  std::vector<VARIANT> items_;
  LONG total_count_ = -1;
};
