/*
 * Holds the rules for changing and posting a page item. A put on a posted item passes the
 * fixed-column test, then the comparison with the current value, then the page's permission check,
 * and only then reaches the base put; a virtual item goes straight to the base. Posting has its
 * own condition, that the page already has a server id.
 */
#include "client/entities/releases/dashboards/dashboard_page_item_entity.h"

#include <string>

#include "client/entities/releases/analysis_rules/analysis_permission.h"
#include "client/entities/releases/analysis_rules/value_change.h"
#include "client/entities/releases/dashboards/page_item_rules.h"
#include "client/idl/dashboards.h"

namespace {

constexpr LONG kReadOnlyField = 11112;
constexpr std::u16string_view kReadOnlyText = u"Cannot set value for Read Only field of not virtual DPI. Field Name:";
constexpr LONG kVirtualFather = 6010;

}  // namespace

// The owner's table is the same for each item, so the answer is a constant and needs no field
// read.
bool CQvBaseDashboardPageItem::GetOwnerTypeValue(CBstr& table) {
  table = CBstr(u"DASHBOARD_PAGES");
  return true;
}

HRESULT CQvBaseDashboardPageItem::GetCreationColumns(std::vector<CBstr>& columns) {
  columns = {CBstr(u"DPI_ANALYSIS_ITEM_ID"), CBstr(u"DPI_POSITION_ROW"), CBstr(u"DPI_POSITION_COLUMN"),
             CBstr(u"DPI_HEIGHT"), CBstr(u"DPI_WIDTH")};
  return S_OK;
}

HRESULT CQvBaseDashboardPageItem::TakeNewSize() {
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  get_Virtual(&isVirtual);
  if (isVirtual == VARIANT_FALSE) return S_OK;
  const HRESULT hr = StoreOwnerColumn(CBstr(u"DPI_WIDTH"), CBstr(u"1"));
  // Height is stored only if width was, and the first failure is the one returned.
  return FAILED(hr) ? hr : StoreOwnerColumn(CBstr(u"DPI_HEIGHT"), CBstr(u"1"));
}

// The right is looked up by the page the item is on, read from its own DPI_PAGE_ID.
HRESULT CQvBaseDashboardPageItem::CheckFieldChange() {
  LONG pageId = 0;
  const HRESULT hr = GetFieldLong(CBstr(u"DPI_PAGE_ID"), &pageId);
  if (FAILED(hr)) return hr;
  // No right at all refuses a change as it refuses an add or a removal.
  return dashboards::CheckPageItemsChange(link_, pageId, analysis::kRefused, TypeInfo().typeGuid,
                                          IDashboardPageItem::kIid);
}

HRESULT CQvBaseDashboardPageItem::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                                            PutOrigin origin) {
  VARIANT_BOOL isVirtual = VARIANT_FALSE;
  HRESULT hr = get_Virtual(&isVirtual);
  if (FAILED(hr)) return hr;
  if (isVirtual == VARIANT_FALSE) {
    // Column names are matched without regard to case. This test comes before the comparison
    // below, so even putting back the same page id is refused.
    if (name.EqualsNoCase(u"DPI_PAGE_ID") || name.EqualsNoCase(u"DPI_ANALYSIS_ITEM_ID")) {
      return Fail(kReadOnlyField, std::u16string(kReadOnlyText) + u"%s", name.View());
    }
    // Putting what the field holds changes nothing and asks nothing.
    CBstr current;
    if (FAILED(hr = GetFieldString(name, current))) return hr;
    // Values are compared as numbers: putting 3 in a row column that holds 3 skips the permission
    // check, while putting 4 runs it. Either way the base put below still receives the value.
    if (analysis::PutChanges(current, value, analysis::FieldKind::kNumber) && FAILED(hr = CheckFieldChange())) {
      return hr;
    }
  }
  return CRelatedOnPost::put_Field(name, value, wrapper, origin);
}

HRESULT CQvBaseDashboardPageItem::BuildPostRecordLocked(const CBstr& inRecord, CBstr& record) {
  // Cleared first, so a refused post leaves no old record text with the caller.
  record = CBstr();
  LONG pageId = 0;
  const HRESULT hr = GetFieldLong(CBstr(u"DPI_PAGE_ID"), &pageId);
  if (FAILED(hr)) return hr;
  // Only negative ids mark a virtual page: -5 is refused, while 0 passes this test.
  if (pageId < 0) return Fail(kVirtualFather, u"No post allowed for object that has virtual father.");
  return CRelatedOnPost::BuildPostRecordLocked(inRecord, record);
}

std::span<const analysis::RelatedTable> CQvBaseDashboardPageItem::RelatedTables() {
  static constexpr analysis::RelatedTable kTables[] = {
      {u"DASHBOARD_PAGES", 60, analysis::RelatedChange::kUpdateFields}};
  return kTables;
}
