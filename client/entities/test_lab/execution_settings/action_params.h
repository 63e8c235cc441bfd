#pragma once
// The parameters of the action one execution event is to trigger, as an
// execution-settings object hands them out: CExecEventActionParams for any
// action, CExecEventRestartActionParams (with NumberOfRetries and
// CleanupTest) for a restart. They read and write the event's record in
// the holder's section at once, under the holder's lock; only a restart
// has parameters (any other action's Parameter is E_INVALIDARG).
//
// A restart's parameters: 0 the number of retries (at least 0), 1 the ID
// of the cleanup test (at least 0), 2 a third value (at least -1). An
// empty value, a text that is no number or a number below the minimum is
// the minimum, as an integer; other values pass as they are. Other indexes
// are kept under their "PARAM_" key with no minimum.
#include "client/entities/test_lab/execution_settings/settings_holder.h"
#include "client/idl/execution_settings.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

// What a parameters object works on: the settings object's holder and
// section, the event type and the action it was made with.
struct ActionParamsBinding {
  CSettingsHolder holder;
  CBstr section;
  LONG eventType = 0;
  LONG action = 0;
};

// The parameter value as stored and read: normalised for indexes 0 to 2.
HRESULT NormalizeRestartParameter(LONG index, const VARIANT& value, VARIANT* normalized);

// What both classes do.
class CBaseExecEventActionParams {
 public:
  void Bind(ActionParamsBinding binding) { binding_ = std::move(binding); }
  HRESULT GetAction(LONG* action);
  HRESULT GetParameter(LONG index, VARIANT* value);
  HRESULT PutParameter(LONG index, const VARIANT& value);

 protected:
  ~CBaseExecEventActionParams() = default;

 private:
  ActionParamsBinding binding_;
};

class CExecEventActionParams : public CComObjectRootEx<CComMultiThreadModel>,
                               public CComCoClass<CExecEventActionParams, &CLSID_ExecEventActionParams>,
                               public ISupportErrorInfoImpl<&IOnExecEventSchedulerActionParams::kIid>,
                               public IDispatchImpl<IOnExecEventSchedulerActionParams>,
                               public CBaseExecEventActionParams {
 public:
  QV_INTERFACE_MAP_BEGIN(CExecEventActionParams)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE_AS(IDispatch, IDispatchImpl<IOnExecEventSchedulerActionParams>)
    QV_INTERFACE(IOnExecEventSchedulerActionParams)
  QV_INTERFACE_MAP_END()

  HRESULT get_OnExecEventSchedulerAction(LONG* pVal) override;
  HRESULT get_Parameter(LONG Index, VARIANT* pVal) override;
  HRESULT put_Parameter(LONG Index, VARIANT newVal) override;
};

class CExecEventRestartActionParams
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CExecEventRestartActionParams, &CLSID_ExecEventRestartActionParams>,
      public ISupportErrorInfoImpl<&IOnExecEventSchedulerRestartParams::kIid>,
      public IDispatchImpl<IOnExecEventSchedulerRestartParams>,
      public CBaseExecEventActionParams {
 public:
  QV_INTERFACE_MAP_BEGIN(CExecEventRestartActionParams)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE_AS(IDispatch, IDispatchImpl<IOnExecEventSchedulerRestartParams>)
    QV_INTERFACE_AS(IOnExecEventSchedulerActionParams, IDispatchImpl<IOnExecEventSchedulerRestartParams>)
    QV_INTERFACE(IOnExecEventSchedulerRestartParams)
  QV_INTERFACE_MAP_END()

  HRESULT get_OnExecEventSchedulerAction(LONG* pVal) override;
  HRESULT get_Parameter(LONG Index, VARIANT* pVal) override;
  HRESULT put_Parameter(LONG Index, VARIANT newVal) override;
  HRESULT get_NumberOfRetries(LONG* pVal) override;
  HRESULT put_NumberOfRetries(LONG newVal) override;
  HRESULT get_CleanupTest(VARIANT* pVal) override;
  HRESULT put_CleanupTest(VARIANT newVal) override;
};

// A new object of the class the action asks for, bound, as IDispatch.
HRESULT CreateActionParams(bool restart, ActionParamsBinding binding, IDispatch** params);
