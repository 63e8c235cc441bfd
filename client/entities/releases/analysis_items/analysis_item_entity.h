#pragma once
// CQvBaseAnalysisItem: a saved analysis (ANALYSIS_ITEMS, 58) in the folder
// of AI_PARENT_ID, named by AI_NAME, in the segment of AI_SEGMENT_ID,
// public or private by AI_PUBLIC. Its module, type and subtype are fixed
// once it is posted and its owner is never written by the client.
//
// Changes are checked against the project's action permissions under the
// item's type (analysis_permission.h): adding, changing any field, and
// moving the item to another folder or scope, which counts as a delete
// from the old scope and an add to the new one. The checks run before the
// put or post takes the entity's lock, since they may fetch the target
// folder through its factory.
#include <memory>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/entities/releases/analysis_rules/scoped_item.h"
#include "client/idl/analysis.h"
#include "client/framework/key_entities/child_entity.h"
#include "client/idl/entity_base.h"

inline constexpr LONG kAnalysisItemType = 58;

class CQvBaseAnalysisItem final : public analysis::CScopedItem<CQvBaseChildField> {
 public:
  CQvBaseAnalysisItem(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CScopedItem(std::move(binding), std::move(link), kAnalysisItemType, analysis::Tree::kAnalysis,
                    {u"AI_PARENT_ID", u"AI_SEGMENT_ID", u"AI_PUBLIC"}, u"AI_OWNER", IAnalysisItem::kIid) {}

  CBstr GetNameColumn() override { return CBstr(u"AI_NAME"); }
  // AI_NAME, AI_PUBLIC, AI_TYPE, AI_SUB_TYPE, AI_MODULE, AI_SEGMENT_ID.
  HRESULT GetCreationColumns(std::vector<CBstr>& columns) override;

  // The write rule, then (for a posted item whose value changes) the
  // permission check of the change, then the put of any entity.
  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;

 protected:
  // The item's AI_TYPE.
  HRESULT RightType(CBstr& type) override { return GetFieldString(CBstr(u"AI_TYPE"), type); }
  // The dashboard page items the post changed leave the project's caches.
  std::span<const analysis::RelatedTable> RelatedTables() override;
};

// The factory's check before an analysis item is removed: a public item's
// "delete" right, and for a right on owned items only, the owner.
HRESULT CheckAnalysisItemRemoval(const CRemApiLinkXPtr& link, IDispatch* item, REFCLSID source);
