#pragma once
// CExecutionStatus: the state of a running test set as a collection (the
// ExecutionStatus class): its items in the order they were put in, read by
// a position from 1 to Count or through an enumerator. An enumerator walks
// the items as they were when it was made and keeps the collection alive.
// The items are replaced as a whole (SetItems), under the object's lock,
// which every member holds while it reads them.
//
// Bound to an execution controller (Bind), it takes the status from the
// controller: RefreshExecStatusInfo makes one TestExecStatus item per test
// the controller reports and notes whether the test set has finished;
// EventsList hands out each execution event the controller reported once.
// The controller is asked at most once per refresh interval (50 ms of the
// process clock) unless a refresh is forced, and always under the object's
// lock (re-entrant: the members that ask hold it already).
#include <string>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/entities/test_lab/controller/execution_controller.h"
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

  HRESULT RefreshExecStatusInfo(VARIANT TestData, VARIANT_BOOL Force) override;
  HRESULT get_Finished(VARIANT_BOOL* pVal) override;
  HRESULT EventsList(IList** pList) override;

  // Replaces the items, in order.
  void SetItems(std::vector<CExecutionStatusItem> items);

  // Binds the object to the controller of an execution and forgets what an
  // earlier binding left (status, events, finished, the last refresh).
  void Bind(IExecutionController* controller, const CRemApiLinkXPtr& link);

  static constexpr ULONGLONG kRefreshIntervalMs = 50;

 private:
  // Takes the status from the controller unless an unforced refresh comes
  // within the interval of the last one; under the object's lock.
  HRESULT TakeStatus(const CBstr& testData, bool force);

  std::vector<CExecutionStatusItem> items_;
  CComPtr<IExecutionController> controller_;
  CRemApiLinkXPtr link_;
  CBstr statusText_;
  std::vector<CBstr> pendingEvents_;
  VARIANT_BOOL finished_ = VARIANT_FALSE;
  // Milliseconds of the process clock (64 bits: the 32-bit count wraps
  // after 49.7 days, and a wrapped stamp would stop every later refresh).
  ULONGLONG lastRefresh_ = 0;
};
