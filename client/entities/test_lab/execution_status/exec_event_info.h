#pragma once
// CExecEventInfo: one execution event the controller reported (class
// "ExecEventInfo"): its type, the time and date as the controller wrote
// them and its parameter record. Filled once, then only read.
#include <optional>

#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "client/idl/test_lab.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

class CExecEventInfo : public CComObjectRootEx<CComMultiThreadModel>,
                       public CComCoClass<CExecEventInfo, &CLSID_ExecEventInfo>,
                       public IDispatchImpl<IExecEventInfo>,
                       public ISupportErrorInfoImpl<&IExecEventInfo::kIid> {
 public:
  QV_INTERFACE_MAP_BEGIN(CExecEventInfo)
    QV_INTERFACE(IExecEventInfo)
    QV_INTERFACE_AS(IDispatch, IDispatchImpl<IExecEventInfo>)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // The event type of a name ("execevent_testfail" 1, "execevent_testsetfinish"
  // 2, "execevent_envirfail" 3, "execevent_launch_manual" 5, in any case);
  // nothing for another name.
  static std::optional<LONG> TypeOfName(const CBstr& name);

  // A new object with one reference from one event record, whose name
  // TypeOfName knows.
  static HRESULT Create(LONG type, const CFrec& record, IDispatch** event);

  // ---- IExecEventInfo
  HRESULT get_EventType(LONG* pVal) override;
  HRESULT get_EventTime(BSTR* pVal) override;
  HRESULT get_EventDate(BSTR* pVal) override;
  HRESULT get_EventParam(BSTR ParamName, BSTR* pVal) override;

 private:
  LONG type_ = 0;
  CBstr time_;
  CBstr date_;
  CFrec params_;
};
