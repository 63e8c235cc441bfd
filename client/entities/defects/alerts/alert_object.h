#pragma once
// One alert or follow-up as the automation sees it (class Alert): a
// snapshot of a list entry, which does not follow later changes of the
// list. Only its read flag goes to the server. It keeps no lock: it is used
// on the caller's thread.
#include "client/core/link/server_link.h"
#include "client/entities/defects/alerts/alert_item.h"
#include "client/idl/alerts.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

namespace qv::alerts {

class [[gnu::visibility("hidden")]] CAlert : public CComObjectRootEx<CComMultiThreadModel>,
                                             public CComCoClass<CAlert, &CLSID_Alert>,
                                             public ISupportErrorInfoImpl<&IID_IAlert>,
                                             public IDispatchImpl<IAlert> {
 public:
  QV_INTERFACE_MAP_BEGIN(CAlert)
    QV_INTERFACE_AS(IDispatch, IAlert)
    QV_INTERFACE(IAlert)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // A new alert of the entry, as IDispatch.
  static HRESULT Create(const AlertItem& item, const CRemApiLinkXPtr& link, IDispatch** alert);
  void Initialize(const AlertItem& item, const CRemApiLinkXPtr& link);

  HRESULT get_Description(BSTR* pVal) override;
  HRESULT get_AlertDate(DATE* pVal) override;
  HRESULT get_ID(LONG* pVal) override;
  HRESULT get_AlertType(LONG* pVal) override;
  HRESULT get_Unread(VARIANT_BOOL* pVal) override;
  // Posts the new status; on success the project's kept alert manager is
  // dropped (its list is stale) and the entity's open object is told (event
  // 21 with the alert's record).
  HRESULT put_Unread(VARIANT_BOOL newVal) override;
  HRESULT get_Subject(BSTR* pVal) override;
  HRESULT get_ParentEntityURL(BSTR* pVal) override;

 private:
  HRESULT FailCaught() const;

  CRemApiLinkXPtr link_;
  AlertItem item_;
};

}  // namespace qv::alerts
