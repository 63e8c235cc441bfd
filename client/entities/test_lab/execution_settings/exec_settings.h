#pragma once
// CExecSettings (IExecutionSettings): the planned execution and the action
// the execution controller takes on each execution event, of a test set
// (kind 2, its own section "THISDATA"; kind 1, the defaults of its test
// instances, "DFLTDATA") or of a test instance (kind 1 with the instance's
// id, its own "THISDATA"). It keeps no copy of the text: every read goes
// to the holder's field and every change is written there at once, under
// the holder's lock (settings_holder.h), so objects over one holder see
// each other's changes and never lose them.
//
// Planned values: a test instance's are its fields TC_PLAN_SCHEDULING_TIME,
// TC_PLAN_SCHEDULING_DATE and PLANNEDDURATION; a test set's (either kind)
// are the section's PLANNEDTIME, PLANNEDDATE and PLANNEDDURATION, since a
// test set has no columns of an instance's.
#include "client/core/link/server_link.h"
#include "client/entities/test_lab/execution_settings/settings_holder.h"
#include "client/idl/execution_settings.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

class CExecSettings : public CComObjectRootEx<CComMultiThreadModel>,
                      public CComCoClass<CExecSettings, &CLSID_ExecSettings>,
                      public IDispatchImpl<IExecutionSettings>,
                      public ISupportErrorInfoImpl<&IExecutionSettings::kIid> {
 public:
  QV_INTERFACE_MAP_BEGIN(CExecSettings)
    QV_INTERFACE(IExecutionSettings)
    QV_INTERFACE_AS(IDispatch, IDispatchImpl<IExecutionSettings>)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // A new object initialised as Initialize says, with one reference; the
  // initialisation's failure otherwise, and nothing handed out.
  static HRESULT Create(LONG kind, const VARIANT& ownerKey, const VARIANT& secondKey, const CRemApiLinkXPtr& link,
                        IDispatch** settings);

  // Kind 1 or 2 (else E_INVALIDARG); the owner key names the test set
  // (its factory's Item); a second key VT_I4 or VT_I8 of 0 or more names
  // a test instance of it (its TSTestFactory's Item of the key as given),
  // a text counts as 0, anything else (-1 as VT_I4 included) as none.
  HRESULT Initialize(LONG kind, const VARIANT& ownerKey, const VARIANT& secondKey, const CRemApiLinkXPtr& link);

  // ---- IExecutionSettings
  HRESULT get_PlannedExecutionTime(VARIANT* pVal) override;
  HRESULT put_PlannedExecutionTime(VARIANT newVal) override;
  HRESULT get_PlannedExecutionDate(VARIANT* pVal) override;
  HRESULT put_PlannedExecutionDate(VARIANT newVal) override;
  HRESULT get_PlannedRunDuration(VARIANT* pVal) override;
  HRESULT put_PlannedRunDuration(VARIANT newVal) override;
  // Event types 1 to 4, actions 0 to 3, else E_INVALIDARG. A new action
  // drops the event's parameters; the same action again writes nothing.
  HRESULT get_OnExecEventSchedulerActionType(LONG EventType, LONG* pVal) override;
  HRESULT put_OnExecEventSchedulerActionType(LONG EventType, LONG newVal) override;
  // A new parameters object of the event's stored action (restart
  // parameters for a restart).
  HRESULT get_OnExecEventSchedulerActionParams(LONG EventType, IDispatch** pVal) override;

 private:
  // Which planned value: its column on a test instance and its section
  // item on a test set.
  struct Planned {
    const OLECHAR* column;
    const OLECHAR* item;
  };
  HRESULT GetPlanned(const Planned& which, VARIANT* value);
  HRESULT PutPlanned(const Planned& which, const VARIANT& value);
  // Whether the planned values are the holder's columns (a test instance).
  bool PlannedAreColumns() const { return onInstance_; }

  LONG kind_ = 0;
  bool onInstance_ = false;
  CBstr section_;
  CSettingsHolder holder_;
  CRemApiLinkXPtr link_;
};

// The test set of an id through the link's test-set factory (its Item).
HRESULT TestSetOfId(const VARIANT& id, const CRemApiLinkXPtr& link, IDispatch** testSet);
