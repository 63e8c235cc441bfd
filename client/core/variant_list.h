#pragma once
// CVariantList: the value list of the object model, an ordered collection
// of VARIANTs counted from 1 that its holder may change freely. Lists are
// handed between threads, so every access to the items is locked; a bounds
// check and the change it guards happen under one hold of the lock.
#include <cstddef>
#include <mutex>
#include <vector>

#include "client/idl/zeph.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"

class CVariantList : public CComObjectRootEx<CComMultiThreadModel>,
                     public CComCoClass<CVariantList, &CLSID_List>,
                     public IDispatchImpl<IList> {
 public:
  QV_INTERFACE_MAP_BEGIN(CVariantList)
    QV_INTERFACE(IList)
    QV_INTERFACE_AS(IDispatch, IList)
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

 private:
  // The 0-based slot of a position from 1 to Count; false outside.
  bool Slot(LONG index, std::size_t* slot) const;

  std::mutex lock_;
  std::vector<VARIANT> items_;
};
