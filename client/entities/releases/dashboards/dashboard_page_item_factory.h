#pragma once
// CDashboardPageItemFactory: the factory of dashboard page items
// (DASHBOARD_PAGE_ITEMS, 61), the connection's and each page's own. A new
// item takes its page's id and is 1 x 1; adding to the factory's page and
// removing an item from its page need the page's right to be modified
// (page_item_rules.h); adding to a page the server does not hold yet needs
// none.
#include "client/entities/libraries/keyed_factory/keyed_factory.h"
#include "client/entities/releases/dashboards/dashboard_page_item.h"

class CDashboardPageItemFactory
    : public CKeyedFactory<IBaseFactoryEx, CQvBaseDashboardPageItem, CDashboardPageItem> {
 protected:
  using CKeyedFactory::CKeyedFactory;
  HRESULT InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) override;
  HRESULT CheckCanAddItem() override;
  HRESULT CheckCanRemoveItem(IDispatch* item, const CBstr& table) override;
};

void RegisterDashboardPageItemFactory();
void UnregisterDashboardPageItemFactory();
