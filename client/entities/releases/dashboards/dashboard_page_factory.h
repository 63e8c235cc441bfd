#pragma once
// CDashboardPageFactory: the factory of dashboard pages (DASHBOARD_PAGES,
// 60), the connection's and each folder's own. A new page made under a
// folder takes its id and its segment's id and public flag; adding needs
// no table grant (the page's own "add" check runs when it is posted);
// removing runs the page's delete check. Besides: the public pages that
// show private analysis items, the server's health report page and the
// server's conversion of pages.
#include "client/entities/releases/analysis_rules/analysis_factory.h"
#include "client/entities/releases/dashboards/dashboard_page.h"

class CDashboardPageFactory
    : public analysis::CAnalysisFactory<IDashboardPageFactory3, CQvBaseDashboardPage, CDashboardPage,
                                        analysis::Tree::kDashboard> {
 public:
  using Base = analysis::CAnalysisFactory<IDashboardPageFactory3, CQvBaseDashboardPage, CDashboardPage,
                                          analysis::Tree::kDashboard>;
  // The two faces IDashboardPageFactory3 extends, beside it.
  IUnknown* OwnFaceFor(REFIID iid) {
    if (iid == IDashboardPageFactory::kIid || iid == IDashboardPageFactory2::kIid) {
      return static_cast<IDashboardPageFactory3*>(static_cast<IDispatchImpl<IDashboardPageFactory3>*>(this));
    }
    return Base::OwnFaceFor(iid);
  }

  // "CheckPrivateAnalysisItemPublicDashboardPageRule" for the pages of the
  // ids (none sent for an empty list).
  HRESULT GetPagesWithPrivateItems(IList* pIdsList, IList** pList) override;
  // "PostHealthReport": the new page's id; 1421 when the server names none.
  HRESULT CreateHealthReport(LONG* pId) override;
  // "ConvertDashboardPages" with the three texts as given; the server's
  // RESPONSE as it is.
  HRESULT ConvertDashboardPages(BSTR IsFolder, BSTR idsList, BSTR convertTo, LONG* pVal) override;

 protected:
  using Base::Base;
  HRESULT CheckCanRemoveItem(IDispatch* item, const CBstr& table) override;

 private:
  // The first record of the answer to a generic call of the table.
  HRESULT AskServer(const char16_t* operation, CFrec& request, CFrec& answer);
};

void RegisterDashboardPageFactory();
void UnregisterDashboardPageFactory();
