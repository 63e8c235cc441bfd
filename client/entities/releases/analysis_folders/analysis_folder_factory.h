#pragma once
// CAnalysisItemFolderFactory: the factory of analysis item folders
// (ANALYSIS_ITEM_FOLDERS, 57), the connection's (no parent folder) and
// each folder's own. A new folder made under a folder takes its id and
// its segment's id and public flag; adding needs no table grant (the
// folder's own "add" check runs when it is posted); removing a public
// folder needs "ac_delete_AnalysisFolders_public". The tree root is the
// root folder of the parent folder's segment. Its lists are sorted by
// name.
#include "client/entities/libraries/keyed_factory/keyed_factory.h"
#include "client/entities/releases/analysis_folders/analysis_folder.h"

class CAnalysisItemFolderFactory
    : public CKeyedFactory<IAnalysisItemFolderFactory, CQvBaseAnalysisItemFolder, CAnalysisItemFolder> {
 public:
  HRESULT GetChildItemsIncludedInPages(IList* pIdsList, VARIANT_BOOL inPublicPagesOnly, IList** pList) override;
  // 6001 for a factory without a parent folder.
  HRESULT GetTreeRoot(VARIANT_BOOL IsPublic, IDispatch** pRoot) override;
  HRESULT GetTreeRootID(VARIANT_BOOL IsPublic, LONG* pId) override;
  HRESULT IsTreeRootEditable(VARIANT_BOOL IsPublic, VARIANT_BOOL* pEditable) override;

 protected:
  using CKeyedFactory::CKeyedFactory;
  HRESULT InitItemSubtype(CQvBaseField& item, const VARIANT& key, const CRemApiLinkXPtr& link) override;
  HRESULT CheckCanAddItem() override { return S_OK; }
  HRESULT CheckCanRemoveItem(IDispatch* item, const CBstr& table) override;

 private:
  // The parent folder's id; -1 for none.
  LONG ParentId();
};

void RegisterAnalysisItemFolderFactory();
void UnregisterAnalysisItemFolderFactory();
