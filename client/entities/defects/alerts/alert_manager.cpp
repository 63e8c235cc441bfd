/*
 * Puts the user's alert list behind the automation interface and plugs it into the project store.
 * The manager's methods hand their arguments to its list, together with the link bound at creation
 * where the server is needed. A maker builds a service for a project, the service keeps the
 * manager alive, and QueryDispatch gives it to callers as IDispatch.
 */
#include "client/entities/defects/alerts/alert_manager.h"

#include "client/core/text/cbstr.h"

namespace qv::alerts {

HRESULT CAlertManager::DeleteAlert(VARIANT IDs) {
  return alerts_.DeleteAlert(IDs, link_, CBaseAlertAndFollowUpManager::kManagerMode);
}

HRESULT CAlertManager::CleanAllAlerts() { return alerts_.CleanAllAlerts(link_); }

HRESULT CAlertManager::get_Alert(LONG ID, IDispatch** pVal) { return alerts_.GetAlert(ID, pVal, link_); }

HRESULT CAlertManager::get_AlertList(BSTR EntityType, VARIANT_BOOL NeedRefresh, IList** pVal) {
  // Any nonzero NeedRefresh asks for a new fetch, so a caller passing 1 instead of VARIANT_TRUE
  // (-1) gets one too.
  return alerts_.GetUserAlertList(CBstr(EntityType), NeedRefresh != VARIANT_FALSE, pVal, link_);
}

HRESULT CAlertManager::GetFilterText(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = CBaseAlertAndFollowUpManager::GetFilterText().AllocSysString();
  return *pVal ? S_OK : E_OUTOFMEMORY;
}

HRESULT CAlertManager::DeleteAlertsByFilter(BSTR EntityType, BSTR Filter) {
  return alerts_.DeleteAlertsByFilter(CBstr(EntityType), CBstr(Filter), link_);
}

HRESULT CAlertManagerService::Create(const CRemApiLinkXPtr& link, std::shared_ptr<IAlertManagerService>& service) {
  CComObject<CAlertManager>* made = nullptr;
  const HRESULT hr = CComObject<CAlertManager>::CreateInstance(&made);
  if (FAILED(hr)) return hr;
  auto kept = std::make_shared<CAlertManagerService>();
  // The smart pointer takes a reference, so the raw pointer used on the next line stays valid.
  kept->manager_ = CComPtr<CComObject<CAlertManager>>(made);
  made->Initialize(link);
  service = std::move(kept);
  return S_OK;
}

HRESULT CAlertManagerService::QueryDispatch(IDispatch** manager) {
  if (!manager) return E_POINTER;
  *manager = nullptr;
  // QueryInterface adds a reference for the caller, so a manager already handed out outlives the
  // service when the project drops it.
  return manager_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(manager));
}

// The manager runs no background work; its list goes with the object.
// (Called under the project store's lock, which comes after the list's.)
void CAlertManagerService::Stop() {}

HRESULT CAlertServiceMaker::CreateAlertManager(const CRemApiLinkXPtr& link,
                                               std::shared_ptr<IAlertManagerService>& manager) {
  return CAlertManagerService::Create(link, manager);
}

void InstallAlertManager() {
  InstallProjectServiceMaker(std::make_shared<CAlertServiceMaker>(ProjectServiceMaker()));
}

}  // namespace qv::alerts
