#pragma once
// The editing object of the automatic defect mail conditions (class
// QvMailConditions), which the connection makes anew at every
// MailConditions request: Load reads every condition in one call, the
// edits stay in memory, and Close writes them back in one call (or drops
// them). The object lock is the server's lock of MAILCOND/0. Its own lock
// (a component object's) is held for a whole member, server calls
// included.
#include "client/core/link/server_link.h"
#include "client/entities/defects/mail_conditions/condition_records.h"
#include "client/framework/entity_object/lockable.h"
#include "client/idl/alerts.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"
#include "platform/locks/ranked.h"

namespace qv::mail {

class [[gnu::visibility("hidden")]] CQvMailConditions : public CComObjectRootEx<CComMultiThreadModel>,
                                                        public CComCoClass<CQvMailConditions, &CLSID_QvMailConditions>,
                                                        public ISupportErrorInfoImpl<&IID_IQvMailConditions>,
                                                        public IDispatchImpl<IQvMailConditions> {
 public:
  QV_INTERFACE_MAP_BEGIN(CQvMailConditions)
    QV_INTERFACE(IQvMailConditions)
    QV_INTERFACE_AS(IObjectLockingSupport, IQvMailConditions)
    QV_INTERFACE_AS(IDispatch, IQvMailConditions)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  void Initialize(const CRemApiLinkXPtr& link);

  // ---- IObjectLockingSupport
  HRESULT get_IsLocked(VARIANT_BOOL* locked) override;
  HRESULT LockObject(VARIANT_BOOL* changed) override;
  HRESULT UnLockObject() override;
  // ---- IQvMailConditions
  // A failure keeps the server's error; the object stays unloaded.
  HRESULT Load() override;
  HRESULT get_Condition(BSTR Name, VARIANT_BOOL IsUserCondition, BSTR* pVal) override;
  HRESULT put_Condition(BSTR Name, VARIANT_BOOL IsUserCondition, BSTR newVal) override;
  HRESULT DeleteCondition(BSTR Name, VARIANT_BOOL IsUserCondition) override;
  // A failed save keeps the loaded data and the edits, and the server's
  // error.
  HRESULT Close(VARIANT_BOOL NeedToSave) override;
  HRESULT get_ItemList(VARIANT_BOOL GetRealNames, IList** pVal) override;

 private:
  HRESULT NotLoaded() const;
  HRESULT FailCaught() const;

  mutable qv::locks::CriticalSection lock_{qv::locks::Rank::kComponentObject, "mail conditions"};
  CRemApiLinkXPtr link_;
  CLockable lockable_{CLSID_QvMailConditions};
  bool loaded_ = false;
  ConditionRecords data_;
};

// Installs the connection's creator of the class ("CQvMailConditions").
void InstallMailConditions();

}  // namespace qv::mail
