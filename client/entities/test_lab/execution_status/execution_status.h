#pragma once
// CExecutionStatus: the state of a running test set as a collection (the
// ExecutionStatus class): its items in the order they were put in, read by
// a position from 1 to Count or through an enumerator. An enumerator walks
// the items as they were when it was made and keeps the collection alive.
// The items are replaced as a whole (SetItems), under the object's lock,
// which every member holds while it reads them.
#include <vector>

#include "client/entities/test_lab/execution_status/execution_status_item.h"
#include "client/idl/test_lab.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

class CExecutionStatus : public CComObjectRootEx<CComMultiThreadModel>,
                         public CComCoClass<CExecutionStatus, &CLSID_ExecutionStatus>,
                         public IDispatchImpl<IExecutionStatus>,
                         public ISupportErrorInfoImpl<&IExecutionStatus::kIid> {
 public:
  // Win32 error 1413, "invalid index", as an HRESULT.
  static constexpr HRESULT kInvalidIndex = static_cast<HRESULT>(0x80070585);

  QV_INTERFACE_MAP_BEGIN(CExecutionStatus)
    QV_INTERFACE(IExecutionStatus)
    QV_INTERFACE_AS(IDispatch, IDispatchImpl<IExecutionStatus>)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // A new, empty collection with one reference, as IExecutionStatus.
  static HRESULT Create(IExecutionStatus** status);

  // ---- IExecutionStatus
  HRESULT get_Count(LONG* count) override;
  // A position outside 1..Count is kInvalidIndex and leaves item as it was.
  HRESULT get_Item(LONG index, VARIANT* item) override;
  HRESULT get__NewEnum(IUnknown** items) override;

  // Replaces the items, in order.
  void SetItems(std::vector<CExecutionStatusItem> items);

 private:
  std::vector<CExecutionStatusItem> items_;
};
