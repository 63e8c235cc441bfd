#pragma once
// CQvBaseDashboardFolder: a folder of dashboard pages (DASHBOARD_FOLDERS,
// 59) under the folder of DF_PARENT_ID (-1 for a segment's root), named by
// DF_NAME, in the segment of DF_SEGMENT_ID, public or private by
// DF_PUBLIC. Its children are its sub-folders, then its pages.
//
// A private folder's own changes need no permission; a public one's need
// "ac_<action>_DashboardFolders_public" enabled. Moving a folder or
// changing its scope also moves the pages below it, when the server says
// it has some: a delete from the old scope (a private folder only) and an
// add to the new. The checks run before the put or post takes the entity's
// lock.
#include <memory>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/entities/releases/analysis_rules/scoped_item.h"
#include "client/idl/dashboards.h"
#include "client/framework/key_entities/tree_entity.h"

inline constexpr LONG kDashboardFolderType = 59;

class CQvBaseDashboardFolder final : public analysis::CScopedFolder<CQvBaseTreeField> {
 public:
  CQvBaseDashboardFolder(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CScopedFolder(std::move(binding), std::move(link), kDashboardFolderType, analysis::Tree::kDashboard,
                      {u"DF_PARENT_ID", u"DF_SEGMENT_ID", u"DF_PUBLIC"}, u"DashboardFolders", IDashboardFolder::kIid) {}

  CBstr GetNameColumn() override { return CBstr(u"DF_NAME"); }
  // DF_NAME, DF_SEGMENT_ID.
  HRESULT GetCreationColumns(std::vector<CBstr>& columns) override;
  // A new factory of the folder's sub-folders, then one of its pages.
  HRESULT GetChildFactories(std::vector<CComPtr<IBaseFactory>>& factories, const CRemApiLinkXPtr& link) override;

  // The permission check of a change (for a posted folder whose value
  // changes), then the put of any entity.
  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;

  // Whether the server holds pages below the folder ("HasChildrenPages").
  HRESULT HasChildPages(bool& has);

 protected:
  // The folders, pages and page items the post changed.
  std::span<const analysis::RelatedTable> RelatedTables() override;

 private:
  // The pages below the folder in the scope of the mode (2: the folder's
  // own name, 1 public, 0 private).
  HRESULT PagesCheck(const analysis::CheckedUser& user, const char16_t* action, int mode);
  HRESULT CheckFieldChange(const CBstr& name, const VARIANT& value) override;
};

// The factory's check before a folder is removed: a public folder needs
// "ac_delete_DashboardFolders_public".
HRESULT CheckDashboardFolderRemoval(const CRemApiLinkXPtr& link, IDispatch* folder, REFCLSID source);
