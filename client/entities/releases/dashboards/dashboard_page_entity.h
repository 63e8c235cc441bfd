#pragma once
// CQvBaseDashboardPage: a dashboard page (DASHBOARD_PAGES, 60) in the
// folder of DP_FOLDER_ID, named by DP_NAME, in the segment of
// DP_SEGMENT_ID, public or private by DP_PUBLIC, of the type DP_TYPE
// ("General" unless the caller says otherwise). Its rights are asked as
// "ac_<action>_DashboardPage_public" or "ac_manage_DashboardPage_private"
// (scoped_item.h); DP_OWNER owns it.
#include <memory>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/entities/releases/analysis_rules/scoped_item.h"
#include "client/framework/key_entities/child_entity.h"
#include "client/idl/dashboards.h"
#include "platform/locks/ranked.h"

inline constexpr LONG kDashboardPageType = 60;

class CQvBaseDashboardPage final : public analysis::CScopedItem<CQvBaseChildField> {
 public:
  CQvBaseDashboardPage(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CScopedItem(std::move(binding), std::move(link), kDashboardPageType, analysis::Tree::kDashboard,
                    {u"DP_FOLDER_ID", u"DP_SEGMENT_ID", u"DP_PUBLIC"}, u"DP_OWNER", IDashboardPage::kIid) {}

  CBstr GetNameColumn() override { return CBstr(u"DP_NAME"); }
  // DP_NAME, DP_SEGMENT_ID, DP_TYPE.
  HRESULT GetCreationColumns(std::vector<CBstr>& columns) override;

  // The permission check of a posted page's change, then the put of any
  // entity.
  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;

  // The folder's values (CAnalysisEntity's), then the page type held.
  HRESULT TakeCreationValues(const analysis::NewEntityValues& values);
  // DP_TYPE read or written; either replaces the type held.
  HRESULT GetPageType(CBstr& type);
  HRESULT PutPageType(const CBstr& type);

 protected:
  HRESULT RightType(CBstr& type) override {
    type = CBstr(u"DashboardPage");
    return S_OK;
  }
  // The page items the post changed leave the project's caches.
  std::span<const analysis::RelatedTable> RelatedTables() override;

 private:
  qv::locks::Mutex typeLock_{qv::locks::Rank::kLeaf, "dashboard page type"};
  CBstr pageType_{u"General"};
};

// The factory's check before a page is removed: the kind of right to
// delete it in its scope, and for a right on owned pages only, the owner.
HRESULT CheckDashboardPageRemoval(const CRemApiLinkXPtr& link, IDispatch* page, REFCLSID source);
