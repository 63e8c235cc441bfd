#pragma once
// The list of a filter that keeps the hierarchy: beside the items that
// matched, the parents that keep them in their tree. It keeps one
// in-filter flag per item (set: the item matched; clear: it is there only
// as a parent) and answers it through IsInFilter.
//
// Clear flags come only from the list's maker; every item that enters the
// list afterwards (Add, Insert, Item put, CopyFrom) matched, since the
// client chose it. A post that gives an item its real ID holds it by that
// ID where it is, and its flag stays with it. The flags follow every
// change of the items while they are in step with them (one per item); a
// list made with fewer or more flags than items, or whose items were read
// again by Refresh (which brings keys only), does not know which items
// matched: its flags are left as they are and IsInFilter answers S_FALSE
// until a Clear.
//
// Late-bound clients reach only the main face (IList, IFactoryList and
// IsInFilter); IList2 is reached through QueryInterface.
#include <cstddef>
#include <mutex>
#include <vector>

#include "client/framework/lists/base_factory_list.h"
#include "client/idl/hierarchy_list.h"
#include "platform/com/object.h"
#include "platform/locks/ranked.h"

class CHierarchySupportList : public CComCoClass<CHierarchySupportList, &CLSID_HierarchySupportList>,
                              public CBaseFactoryList<IHierarchySupportList> {
 public:
  QV_INTERFACE_MAP_BEGIN(CHierarchySupportList)
    QV_INTERFACE_AS(IList, IDispatchImpl<IHierarchySupportList>)
    QV_INTERFACE_AS(IFactoryList, IDispatchImpl<IHierarchySupportList>)
    QV_INTERFACE_AS(IList2, IDispatchImpl<IList2>)
    QV_INTERFACE_AS(IHierarchySupportList, IDispatchImpl<IHierarchySupportList>)
    QV_INTERFACE_AS(IDispatch, IDispatchImpl<IHierarchySupportList>)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE_AS(_IListEx, IDispatchImpl<_IListEx>)
    QV_INTERFACE(ISupportTotalCount)
  QV_INTERFACE_MAP_END()

  // Replaces the flags by a copy of the maker's, whatever their number.
  void SetInFilterFlags(const std::vector<bool>& flags);

  // ---- IHierarchySupportList --------------------------------------------------
  // Position from 1 to Count, else E_INVALIDARG; S_FALSE, the result left
  // alone, when the flags are not one per item.
  HRESULT get_IsInFilter(LONG index, VARIANT_BOOL* result) override;

  // ---- item operations: the items', then the flags' step ------------------------
  void ClearItems() override;
  HRESULT ReserveItems(std::size_t count) override;
  HRESULT AppendItem(const VARIANT& item) override;
  HRESULT InsertItemAt(std::size_t slot, const VARIANT& item) override;
  HRESULT RemoveItemAt(std::size_t slot) override;
  HRESULT ReplaceItemAt(std::size_t slot, const VARIANT& item) override;
  HRESULT SwapItems(std::size_t first, std::size_t second) override;

 private:
  // Whether the flags are one per item now, before a change of the items.
  bool FlagsInStep();
  // Makes room for the flag of an item about to be added, before the items
  // change: the flag step after the change then needs no memory, so the
  // call either fails with the list as it was (E_OUTOFMEMORY) or adds both.
  HRESULT RoomForOneMoreFlag();
  // The flags no longer know the items: they are dropped, and IsInFilter
  // answers S_FALSE until a Clear. Only when another thread's change took
  // the room made for an added item's flag and no more memory is left;
  // the item is in the list, so the call still answers its success.
  void GiveUpFlags();
  // A failure of a flag step that the items' step has not been told of:
  // the flags are given up and the call fails.
  HRESULT FlagStepFailed();

  // A leaf lock: only the flags are read or changed under it.
  qv::locks::Mutex flagsLock_{qv::locks::Rank::kLeaf, "hierarchy list flags"};
  std::vector<bool> inFilter_;
};
