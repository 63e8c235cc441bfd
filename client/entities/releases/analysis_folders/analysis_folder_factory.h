#pragma once
// CAnalysisItemFolderFactory: the factory of analysis item folders
// (ANALYSIS_ITEM_FOLDERS, 57), the connection's (no parent folder) and
// each folder's own. A new folder made under a folder takes its id and
// its segment's id and public flag; adding needs no table grant (the
// folder's own "add" check runs when it is posted); removing a public
// folder needs "ac_delete_AnalysisFolders_public". The tree root is the
// root folder of the parent folder's segment. Its lists are sorted by
// name.
#include "client/entities/releases/analysis_folders/analysis_folder.h"
#include "client/entities/releases/analysis_rules/analysis_factory.h"

class CAnalysisItemFolderFactory
    : public analysis::CAnalysisFactory<IAnalysisItemFolderFactory, CQvBaseAnalysisItemFolder, CAnalysisItemFolder,
                                        analysis::Tree::kAnalysis> {
 public:
  HRESULT GetChildItemsIncludedInPages(IList* pIdsList, VARIANT_BOOL inPublicPagesOnly, IList** pList) override;
  // 6001 for a factory without a parent folder.
  HRESULT GetTreeRoot(VARIANT_BOOL IsPublic, IDispatch** pRoot) override;
  HRESULT GetTreeRootID(VARIANT_BOOL IsPublic, LONG* pId) override;
  HRESULT IsTreeRootEditable(VARIANT_BOOL IsPublic, VARIANT_BOOL* pEditable) override;

 protected:
  using CAnalysisFactory::CAnalysisFactory;
  HRESULT CheckCanRemoveItem(IDispatch* item, const CBstr& table) override;
};

void RegisterAnalysisItemFolderFactory();
void UnregisterAnalysisItemFolderFactory();
