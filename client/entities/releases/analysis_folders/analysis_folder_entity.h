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
#include "client/entities/releases/analysis_rules/scoped_item.h"
#include "client/idl/analysis.h"
#include "client/framework/key_entities/tree_entity.h"

inline constexpr LONG kAnalysisItemFolderType = 57;

class CQvBaseAnalysisItemFolder final : public analysis::CScopedFolder<CQvBaseTreeField> {
 public:
  CQvBaseAnalysisItemFolder(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CScopedFolder(std::move(binding), std::move(link), kAnalysisItemFolderType, analysis::Tree::kAnalysis,
                      {u"AIF_PARENT_ID", u"AIF_SEGMENT_ID", u"AIF_PUBLIC"}, u"AnalysisFolders",
                      IAnalysisItemFolder::kIid) {}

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
  // The folders, items and dashboard page items the post changed.
  std::span<const analysis::RelatedTable> RelatedTables() override;

 private:
  HRESULT ItemTypeCheck(const analysis::CheckedUser& user, const char16_t* action, const CBstr& type, bool isPublic);
  HRESULT CheckFieldChange(const CBstr& name, const VARIANT& value) override;
};

// The factory's check before a folder is removed: a public folder needs
// "ac_delete_AnalysisFolders_public".
HRESULT CheckAnalysisFolderRemoval(const CRemApiLinkXPtr& link, IDispatch* folder, REFCLSID source);
