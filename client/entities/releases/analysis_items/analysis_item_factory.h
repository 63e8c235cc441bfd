#pragma once
// CAnalysisItemFactory: the factory of analysis items (ANALYSIS_ITEMS,
// 58), the connection's (no parent folder) and each folder's own. A new
// item made under a folder takes the folder's id and its segment's id and
// public flag; adding needs no table grant (the item's own "add" check
// runs when it is posted); removing runs the item's delete check. Its
// lists are sorted by name.
#include "client/entities/releases/analysis_items/analysis_item.h"
#include "client/entities/releases/analysis_rules/analysis_factory.h"

class CAnalysisItemFactory : public analysis::CAnalysisFactory<IAnalysisItemFactory, CQvBaseAnalysisItem, CAnalysisItem,
                                                                analysis::Tree::kAnalysis> {
 public:
  // "CheckAnalysisItemIncludedInDashboardPage" for the ids of the list
  // (none sent for an empty one); the answer as a list of this factory.
  HRESULT GetItemsIncludedInPages(IList* pIdsList, VARIANT_BOOL inPublicPagesOnly, IList** pList) override;

  // The segment of the factory's parent folder (through the connection's
  // folder and segment factories); nothing and S_OK for a factory without
  // one.
  HRESULT SegmentOfParent(IDispatch** segment);

 protected:
  using CAnalysisFactory::CAnalysisFactory;
  HRESULT CheckCanRemoveItem(IDispatch* item, const CBstr& table) override;
};

void RegisterAnalysisItemFactory();
void UnregisterAnalysisItemFactory();
