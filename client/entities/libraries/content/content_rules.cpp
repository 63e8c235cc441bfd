/*
 * Answers the questions the content classes share: a user-action query for the right to manage
 * content, and a caseless name match for the tables.
 */
#include "client/entities/libraries/content/content_rules.h"

#include "client/core/permissions/user_action.h"

bool IsOneOf(const CBstr& text, std::initializer_list<std::u16string_view> names) {
  for (const std::u16string_view name : names) {
    if (text.EqualsNoCase(CBstr(name))) return true;
  }
  // An empty name list matches nothing.
  return false;
}

HRESULT MayManageContent(const CRemApiLinkXPtr& link, bool& allowed) {
  return IsUserActionEnabled(link, CBstr(kManageContentAction), allowed);
}

bool MayHoldContentParts(const CBstr& table) { return IsOneOf(table, {kContentDefinitionsTable, kLibrariesTable}); }
