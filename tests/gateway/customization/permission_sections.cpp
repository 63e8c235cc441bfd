/*
 * Each list of rows is filled out to its section's full column list, written as section text and,
 * if it has rows, put on the server. The path runs from ServePermissionSections through the four
 * data functions to Data, which pairs every column with a value before WriteSectionData writes the
 * text. The column lists fix the order of the values, and the digest is computed from the finished
 * text, so equal rows give equal digests within one run.
 */
#include "tests/gateway/customization/permission_sections.h"

#include <cstdio>
#include <functional>

#include "client/entities/customization/section_data.h"

namespace qv::gateway {
namespace {

using qv::customization::HeaderConvention;
using qv::customization::SectionRow;
using qv::customization::WriteSectionData;

// The result follows the order of columns, not of the row. A name given twice in a row keeps its
// last value, and a name outside columns is not sent. With RuleColumns, a row holding only
// TR_GROUP_ID = 5 becomes four cells: empty, empty, 5, empty.
std::u16string Data(const std::vector<std::u16string>& columns, const std::vector<PermissionRow>& rows,
                    HeaderConvention convention) {
  std::vector<SectionRow> full;
  for (const PermissionRow& row : rows) {
    SectionRow complete;
    for (const std::u16string& column : columns) {
      std::u16string value;
      for (const auto& [name, text] : row) {
        if (name == column) value = text;
      }
      complete.emplace_back(column, std::move(value));
    }
    full.push_back(std::move(complete));
  }
  return WriteSectionData(columns, full, convention).Str();
}

std::u16string DigestOf(const std::u16string& text) {
  // Sixteen hex digits and the terminating zero that snprintf writes; only the digits go into the
  // result.
  char digits[17];
  std::snprintf(digits, sizeof digits, "%016zx", std::hash<std::u16string>{}(text));
  return std::u16string(digits, digits + 16);
}

}  // namespace

// Sent with the positional convention, so moving or inserting a column shifts the values for
// readers that go by position.
const std::vector<std::u16string>& TableColumns() {
  static const std::vector<std::u16string> columns = {
      u"TB_TABLE_NAME",       u"TB_USER_LABEL",   u"TB_GRANT_ADD",          u"TB_GRANT_MODIFY",
      u"TB_GRANT_DELETE",     u"TB_OWNER_SENSIBLE_DELETE", u"TB_OWNER_FIELD_NAME", u"TB_AUDIT_ADD",
      u"TB_AUDIT_DELETE",     u"TB_SUPPORTS_LIBRARIES"};
  return columns;
}

const std::vector<std::u16string>& PermissionFieldColumns() {
  static const std::vector<std::u16string> columns = {
      u"SF_COLUMN_NAME",     u"SF_TABLE_NAME",        u"SF_IS_KEY",
      u"SF_GRANT_MODIFY",    u"SF_OWNER_SENSIBLE",    u"SF_IS_VISIBLE_IN_NEW_BUG",
      u"SF_IS_TRANSITION_LOGIC"};
  return columns;
}

const std::vector<std::u16string>& RuleColumns() {
  static const std::vector<std::u16string> columns = {u"TR_TABLE_NAME", u"TR_FIELD_NAME", u"TR_GROUP_ID", u"TR_RULES"};
  return columns;
}

const std::vector<std::u16string>& ModuleColumns() {
  static const std::vector<std::u16string> columns = {u"MD_ID",   u"MD_NAME",    u"MD_GUID",
                                                      u"MD_DESC", u"MD_VISIBLE", u"MD_ORDER"};
  return columns;
}

std::u16string TablesData(const std::vector<PermissionRow>& rows) {
  return Data(TableColumns(), rows, HeaderConvention::kPositional);
}

std::u16string PermissionFieldsData(const std::vector<PermissionRow>& rows) {
  return Data(PermissionFieldColumns(), rows, HeaderConvention::kPositional);
}

std::u16string RulesData(const std::vector<PermissionRow>& rows) {
  // The rules alone use the named header convention; the other three sections are positional.
  return Data(RuleColumns(), rows, HeaderConvention::kNamed);
}

std::u16string ModulesData(const std::vector<PermissionRow>& rows) {
  return Data(ModuleColumns(), rows, HeaderConvention::kPositional);
}

void ServePermissionSections(CustomizationServer& server, const PermissionSections& sections) {
  const auto serve = [&](const std::u16string& name, const std::vector<PermissionRow>& rows,
                         std::u16string (*data)(const std::vector<PermissionRow>&)) {
    // Without rows SetSection is not called, so whatever the server already holds under this name
    // stays.
    if (rows.empty()) return;
    const std::u16string text = data(rows);
    server.SetSection(name, DigestOf(text), text);
  };
  serve(u"Tables", sections.tables, &TablesData);
  serve(u"Fields", sections.fields, &PermissionFieldsData);
  serve(u"TransitionsRules", sections.rules, &RulesData);
  serve(u"Modules", sections.modules, &ModulesData);
}

}  // namespace qv::gateway
