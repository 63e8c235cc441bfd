#pragma once
// CQvBaseAnalysisItemFolder: a folder of analysis items
// (ANALYSIS_ITEM_FOLDERS, 57) under the folder of AIF_PARENT_ID (-1 for a
// segment's root), named by AIF_NAME, in the segment of AIF_SEGMENT_ID,
// public or private by AIF_PUBLIC. Its children are its sub-folders, then
// its items.
//
// A private folder's own changes need no permission; a public one's need
// "ac_<action>_AnalysisFolders_public". Moving a folder or changing its
// scope also moves the items below it: each of their types is checked as
// a delete from the old scope (a private one only) and an add to the new.
// The checks run before the put or post takes the entity's lock.
#include <memory>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/entities/releases/analysis_rules/analysis_entity.h"
#include "client/entities/releases/analysis_rules/analysis_permission.h"
#include "client/framework/key_entities/tree_entity.h"

inline constexpr LONG kAnalysisItemFolderType = 57;

class CQvBaseAnalysisItemFolder final : public analysis::CAnalysisEntity<CQvBaseTreeField> {
 public:
  CQvBaseAnalysisItemFolder(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CAnalysisEntity(std::move(binding), std::move(link), kAnalysisItemFolderType, analysis::Tree::kAnalysis,
                        {u"AIF_PARENT_ID", u"AIF_SEGMENT_ID", u"AIF_PUBLIC"}) {}

  CBstr GetNameColumn() override { return CBstr(u"AIF_NAME"); }
  // AIF_NAME, AIF_SEGMENT_ID.
  HRESULT GetCreationColumns(std::vector<CBstr>& columns) override;
  // A new factory of the folder's sub-folders, then one of its items.
  HRESULT GetChildFactories(std::vector<CComPtr<IBaseFactory>>& factories, const CRemApiLinkXPtr& link) override;

  // The permission check of a change (for a posted folder whose value
  // changes), then the put of any entity.
  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;

  // The types of the analysis items below the folder, as the server lists
  // them ("GetChildrenAnalysisItemsTypes").
  HRESULT ItemTypesBelow(std::vector<CBstr>& types);

 protected:
  // A new folder's "add" check, asked before the post takes the lock.
  HRESULT PreparePostUnlocked() override;
  // The folders, items and dashboard page items the post changed.
  std::span<const analysis::RelatedTable> RelatedTables() override;

 private:
  // mode 2: the folder's own scope (a private folder passes); 1 public; 0
  // private (passes).
  HRESULT FolderCheck(const analysis::CheckedUser& user, const char16_t* action, int mode);
  HRESULT ItemTypeCheck(const analysis::CheckedUser& user, const char16_t* action, const CBstr& type, bool isPublic);
  HRESULT Ask(const analysis::CheckedUser& user, const CBstr& action);
  HRESULT CheckFieldChange(const CBstr& name, const VARIANT& value);
};

// The factory's check before a folder is removed: a public folder needs
// "ac_delete_AnalysisFolders_public".
HRESULT CheckAnalysisFolderRemoval(const CRemApiLinkXPtr& link, IDispatch* folder, REFCLSID source);
