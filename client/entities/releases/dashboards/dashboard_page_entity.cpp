/*
 * Supplies the page-specific parts of a scoped item: creation columns, the checked put, the page
 * type and the related table. The type is held beside the DP_TYPE field; a successful read or
 * write of the field replaces it, and TakeCreationValues writes it into a new page. typeLock_
 * guards that copy.
 */
#include "client/entities/releases/dashboards/dashboard_page_entity.h"

#include <mutex>

HRESULT CQvBaseDashboardPage::GetCreationColumns(std::vector<CBstr>& columns) {
  columns = {CBstr(u"DP_NAME"), CBstr(u"DP_SEGMENT_ID"), CBstr(u"DP_TYPE")};
  return S_OK;
}

HRESULT CQvBaseDashboardPage::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                                        PutOrigin origin) {
  return CheckedPut(name, value, wrapper, origin);
}

HRESULT CQvBaseDashboardPage::TakeCreationValues(const analysis::NewEntityValues& values) {
  // A page that is not new keeps its stored folder, scope and type.
  if (!IsNew()) return S_OK;
  const HRESULT hr = CScopedItem::TakeCreationValues(values);
  if (FAILED(hr)) return hr;
  CBstr type;
  {
    // The type is copied out in its own scope so that the leaf-ranked lock is released before the
    // column is stored.
    const std::lock_guard guard(typeLock_);
    type = pageType_;
  }
  return StoreOwnerColumn(CBstr(u"DP_TYPE"), type);
}

HRESULT CQvBaseDashboardPage::GetPageType(CBstr& type) {
  const HRESULT hr = GetFieldString(CBstr(u"DP_TYPE"), type);
  if (FAILED(hr)) return hr;
  const std::lock_guard guard(typeLock_);
  pageType_ = type;
  return hr;
}

HRESULT CQvBaseDashboardPage::PutPageType(const CBstr& type) {
  const HRESULT hr = PutFieldString(CBstr(u"DP_TYPE"), type);
  if (FAILED(hr)) return hr;
  // Locked only after the put has succeeded: a refused type leaves the held one, such as
  // "General", in place.
  const std::lock_guard guard(typeLock_);
  pageType_ = type;
  return hr;
}

std::span<const analysis::RelatedTable> CQvBaseDashboardPage::RelatedTables() {
  static constexpr analysis::RelatedTable kTables[] = {
      {u"DASHBOARD_PAGE_ITEMS", 61, analysis::RelatedChange::kDrop}};
  return kTables;
}

HRESULT CheckDashboardPageRemoval(const CRemApiLinkXPtr& link, IDispatch* page, REFCLSID source) {
  return analysis::CheckLeafRemoval(link, page, {nullptr, u"DashboardPage", u"DP_PUBLIC", u"DP_OWNER"}, false, source,
                                    IDashboardPageFactory::kIid);
}
