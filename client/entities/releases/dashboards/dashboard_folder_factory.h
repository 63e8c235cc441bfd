#pragma once
// CDashboardFolderFactory: the factory of dashboard folders
// (DASHBOARD_FOLDERS, 59), the connection's (no parent folder) and each
// folder's own. A new folder made under a folder takes its id and its
// segment's id and public flag; adding needs no table grant (the folder's
// own "add" check runs when it is posted); removing a public folder needs
// "ac_delete_DashboardFolders_public". The tree root is the dashboard root
// folder of the parent folder's segment.
#include "client/entities/releases/analysis_rules/analysis_factory.h"
#include "client/entities/releases/dashboards/dashboard_folder.h"

class CDashboardFolderFactory
    : public analysis::CAnalysisFactory<IDashboardFolderFactory, CQvBaseDashboardFolder, CDashboardFolder,
                                        analysis::Tree::kDashboard> {
 public:
  // "CheckPrivateAnalysisItemPublicDashboardPageRule" for the folders of
  // the ids (none sent for an empty list): those whose public pages show
  // private analysis items.
  HRESULT GetChildPagesWithPrivateItems(IList* pIdsList, IList** pList) override;
  // 6001 for a factory without a parent folder.
  HRESULT GetTreeRoot(VARIANT_BOOL IsPublic, IDispatch** pRoot) override;
  HRESULT GetTreeRootID(VARIANT_BOOL IsPublic, LONG* pId) override;
  HRESULT IsTreeRootEditable(VARIANT_BOOL IsPublic, VARIANT_BOOL* pEditable) override;

 protected:
  using CAnalysisFactory::CAnalysisFactory;
  HRESULT CheckCanRemoveItem(IDispatch* item, const CBstr& table) override;
};

void RegisterDashboardFolderFactory();
void UnregisterDashboardFolderFactory();
