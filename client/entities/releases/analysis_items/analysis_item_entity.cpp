/*
 * Holds the write rules that set analysis items apart from other scoped items. put_Field first
 * refuses the read-only columns, then leaves the permission check and the write to CheckedPut. The
 * rest supplies the columns of a create, the related table and the removal check.
 */
#include "client/entities/releases/analysis_items/analysis_item_entity.h"

#include <string>

#include "client/idl/analysis.h"

namespace {

constexpr LONG kReadOnlyField = 11112;
constexpr std::u16string_view kReadOnlyText =
    u"Cannot set value for Read Only field of not virtual Analysis Item. Field Name:";

bool IsOneOf(const CBstr& name, std::initializer_list<const char16_t*> columns) {
  // Column names match in any letter case, so "ai_type" is caught as well.
  for (const char16_t* column : columns) {
    if (name.EqualsNoCase(column)) return true;
  }
  return false;
}

}  // namespace

HRESULT CQvBaseAnalysisItem::GetCreationColumns(std::vector<CBstr>& columns) {
  columns = {CBstr(u"AI_NAME"), CBstr(u"AI_PUBLIC"), CBstr(u"AI_TYPE"),
             CBstr(u"AI_SUB_TYPE"), CBstr(u"AI_MODULE"), CBstr(u"AI_SEGMENT_ID")};
  return S_OK;
}

HRESULT CQvBaseAnalysisItem::put_Field(const CBstr& name, const VARIANT& value, IDispatch* wrapper,
                                       PutOrigin origin) {
  const bool posted = !IsNew();
  // The owner is refused even on a new item, whatever the origin; AI_TYPE passes on a new item and
  // fails with 11112 on a posted one.
  if (name.EqualsNoCase(u"AI_OWNER") || (posted && IsOneOf(name, {u"AI_TYPE", u"AI_SUB_TYPE", u"AI_MODULE"}))) {
    return Fail(kReadOnlyField, std::u16string(kReadOnlyText) + u"%s", name.View());
  }
  return CheckedPut(name, value, wrapper, origin);
}

std::span<const analysis::RelatedTable> CQvBaseAnalysisItem::RelatedTables() {
  // Static because the returned span only points at the array, which must outlive the call.
  static constexpr analysis::RelatedTable kTables[] = {
      {u"DASHBOARD_PAGE_ITEMS", 61, analysis::RelatedChange::kDrop}};
  return kTables;
}

HRESULT CheckAnalysisItemRemoval(const CRemApiLinkXPtr& link, IDispatch* item, REFCLSID source) {
  return analysis::CheckLeafRemoval(link, item, {u"AI_TYPE", nullptr, u"AI_PUBLIC", u"AI_OWNER"}, true, source,
                                    IAnalysisItemFactory::kIid);
}
