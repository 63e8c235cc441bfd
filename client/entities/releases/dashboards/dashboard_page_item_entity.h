#pragma once
// CQvBaseDashboardPageItem: an analysis item placed on a dashboard page
// (DASHBOARD_PAGE_ITEMS, 61): the page of DPI_PAGE_ID, the analysis item of
// DPI_ANALYSIS_ITEM_ID (both fixed once posted), at DPI_POSITION_ROW and
// DPI_POSITION_COLUMN, DPI_HEIGHT rows high and DPI_WIDTH columns wide (1
// and 1 for a new item). Who may change it is decided by its page's rights
// (page_item_rules.h). An item of a page the server does not hold yet
// cannot be posted before its page.
#include <memory>
#include <vector>

#include "client/core/link/server_link.h"
#include "client/entities/releases/analysis_rules/related_on_post.h"
#include "client/framework/key_entities/dependent_entity.h"

inline constexpr LONG kDashboardPageItemType = 61;

class CQvBaseDashboardPageItem final : public analysis::CRelatedOnPost<CQvBaseDependentField> {
 public:
  CQvBaseDashboardPageItem(std::shared_ptr<CItemBinding> binding, CRemApiLinkXPtr link, CBstr)
      : CRelatedOnPost(link, std::move(binding), true), link_(std::move(link)) {}

  CBstr GetOwnerIdColumn() override { return CBstr(u"DPI_PAGE_ID"); }
  bool GetOwnerTypeValue(CBstr& table) override;
  // DPI_ANALYSIS_ITEM_ID, DPI_POSITION_ROW, DPI_POSITION_COLUMN, DPI_HEIGHT,
  // DPI_WIDTH.
  HRESULT GetCreationColumns(std::vector<CBstr>& columns) override;

  // A posted item's page and analysis item are refused (11112); then the
  // permission check of a posted item's change; then the put of a
  // dependent entity.
  HRESULT put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                    PutOrigin origin = PutOrigin::kClient) override;

  // A new item is one row high and one column wide.
  HRESULT TakeNewSize();

 protected:
  // 6010 for an item whose page is not on the server yet (a negative id).
  HRESULT BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) override;
  // The pages the post changed take their new values.
  std::span<const analysis::RelatedTable> RelatedTables() override;

 private:
  HRESULT CheckFieldChange();

  const CRemApiLinkXPtr link_;
};
