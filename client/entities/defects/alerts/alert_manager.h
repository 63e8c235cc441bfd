#pragma once
// The user's alerts in a project (class AlertManager), which the project
// keeps one of and the connection hands out as its AlertManager: a list of
// every alert of the user, loaded from the server on first use. Deleting,
// clearing, reading and deleting by filter drop the project's kept manager,
// so the next request makes one that loads afresh.
#include <memory>

#include "client/core/link/server_link.h"
#include "client/core/project/project_service_maker_over.h"
#include "client/entities/defects/alerts/alert_list.h"
#include "client/idl/alerts.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/com/support_error_info.h"

namespace qv::alerts {

// The list of the user's alerts: its first load fetches all of them.
class CUserAlertList final : public CBaseAlertAndFollowUpManager {
 protected:
  HRESULT LoadOwnAlerts(const CRemApiLinkXPtr& link) override { return LoadUserAlerts(CBstr(), link); }
};

class [[gnu::visibility("hidden")]] CAlertManager : public CComObjectRootEx<CComMultiThreadModel>,
                                                    public CComCoClass<CAlertManager, &CLSID_AlertManager>,
                                                    public ISupportErrorInfoImpl<&IID_IAlertManager2>,
                                                    public IDispatchImpl<IAlertManager2> {
 public:
  QV_INTERFACE_MAP_BEGIN(CAlertManager)
    QV_INTERFACE_AS(IDispatch, IAlertManager2)
    QV_INTERFACE_AS(IAlertManager, IAlertManager2)
    QV_INTERFACE(IAlertManager2)
    QV_INTERFACE(ISupportErrorInfo)
  QV_INTERFACE_MAP_END()

  // Bound to a copy of the link (set once, before it is handed out).
  void Initialize(const CRemApiLinkXPtr& link) { link_ = link; }
  // Unloaded: the next use fetches again (the internal reset).
  void Reset() { alerts_.ResetAlerts(); }

  // ---- IAlertManager
  HRESULT DeleteAlert(VARIANT IDs) override;
  HRESULT CleanAllAlerts() override;
  HRESULT get_Alert(LONG ID, IDispatch** pVal) override;
  HRESULT get_AlertList(BSTR EntityType, VARIANT_BOOL NeedRefresh, IList** pVal) override;
  // ---- IAlertManager2
  HRESULT GetFilterText(BSTR* pVal) override;
  HRESULT DeleteAlertsByFilter(BSTR EntityType, BSTR Filter) override;

 private:
  CRemApiLinkXPtr link_;
  CUserAlertList alerts_;
};

// The project's kept manager as the project store holds it.
class [[gnu::visibility("hidden")]] CAlertManagerService final : public IAlertManagerService {
 public:
  static HRESULT Create(const CRemApiLinkXPtr& link, std::shared_ptr<IAlertManagerService>& service);
  HRESULT QueryDispatch(IDispatch** manager) override;
  void Stop() override;

 private:
  CComPtr<CComObject<CAlertManager>> manager_;
};

// Gives every project store of the process its alert manager, leaving the
// store's other services to the maker installed before.
class CAlertServiceMaker final : public CProjectServiceMakerOver {
 public:
  using CProjectServiceMakerOver::CProjectServiceMakerOver;
  HRESULT CreateAlertManager(const CRemApiLinkXPtr& link, std::shared_ptr<IAlertManagerService>& manager) override;
};

// Installs the maker over the one the process has now.
void InstallAlertManager();

}  // namespace qv::alerts
