/*
 * Answers the questions a filter asks about its fields from tables held in memory, so filter code
 * runs without a server. The constructor fills the column, entity table and group tables; they are
 * public, so a test can change them before it uses the filter. Metadata, data type and value
 * conversion all come from the same column map, while groups and entity tables are looked up on
 * their own. Conversions are also logged, which lets a test tell converted values from those taken
 * as typed.
 */
#pragma once
// A small project for filter tests: a few columns with their metadata,
// a value conversion that knows some values of each column, the user
// groups and the entity tables.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "client/core/errors/global_errors.h"
#include "client/framework/filters/filter_fields.h"
#include "platform/automation/bstr.h"
#include "platform/text/case.h"
#include "tests/client/support/thread_error.h"

namespace qv::testing {

struct FakeColumn {
  LONG type = 3;
  std::map<std::u16string, std::u16string> properties;
  // Typed value to field text; a value not listed fails to convert unless
  // the column takes any value.
  std::map<std::u16string, std::u16string> values;
  // When false, the values map is the full list of accepted texts.
  bool anyValue = true;
};

class FakeFilterFields final : public IFilterFields {
 public:
  FakeFilterFields() {
    // The table and column names as the server spells them.
    Add(u"BG_STATUS", u"BUG", u"Status", 3, u"ListCombo");
    Add(u"BG_SUMMARY", u"BUG", u"Summary", 3);
    Add(u"BG_PRIORITY", u"BUG", u"Priority", 9, u"ListCombo");
    Add(u"BG_BUG_ID", u"BUG", u"Defect ID", 1);
    Add(u"BG_DETECTION_DATE", u"BUG", u"Detected on Date", 5);
    Add(u"BG_CLOSING_DATE", u"BUG", u"Closed in Date", 25);
    Add(u"BG_RESPONSIBLE", u"BUG", u"Assigned To", 8, u"UserCombo");
    Add(u"BG_SUBJECT", u"BUG", u"Subject", 7, u"TreeCombo");
    Add(u"BG_TARGET_REL", u"BUG", u"Target Release", 15, u"ReleaseSingleTreeCombo");
    Add(u"BG_USER_01", u"BUG", u"Component", 3, u"TreeCombo");
    columns[u"BG_USER_01"].properties[u"SF_REFERENCE_TABLE"] = u"ALL_LISTS";
    Add(u"BG_NOTES", u"BUG", u"Notes", 4);
    columns[u"BG_NOTES"].properties[u"SF_IS_CANFILTER"] = u"N";
    Add(u"BG_PROJECT", u"BUG", u"Project", 9, u"ListCombo");
    columns[u"BG_PROJECT"].properties[u"SF_REFERENCE_TABLE"] = u"RELEASES";
    Add(u"LN_ENTITY_TYPE", u"LINK", u"Entity Type", 3);
    Add(u"TC_STATUS", u"TESTCYCL", u"Status", 3);
    Add(u"CY_CYCLE", u"CYCLE", u"Test Set", 3);
    Add(u"TC_TEST_ID", u"TESTCYCL", u"Test", 1);
    Add(u"HS_KEY", u"HISTORY", u"Key", 3);
    // Numbers convert to themselves; "one" to 1.
    columns[u"BG_BUG_ID"].anyValue = false;
    columns[u"BG_BUG_ID"].values = {{u"1", u"1"}, {u"5", u"5"}, {u"12", u"12"}, {u"one", u"1"}};
    // With no values listed and anyValue off, each conversion for this column fails. TC_TEST_ID
    // below is set up the same way.
    columns[u"BG_SUBJECT"].anyValue = false;
    columns[u"BG_PRIORITY"].anyValue = false;
    // Here "urgent" converts to 2-High, so a test can see whether the typed or the converted text
    // ends up in the condition.
    columns[u"BG_PRIORITY"].values = {{u"1-Low", u"1-Low"}, {u"2-High", u"2-High"}, {u"urgent", u"2-High"}};
    columns[u"BG_TARGET_REL"].anyValue = false;
    columns[u"TC_TEST_ID"].anyValue = false;
    columns[u"BG_TARGET_REL"].values = {{u"R1", u"1001"}};
    // "both" converts to a text that itself holds an OR, so one typed value yields two operands.
    columns[u"LN_ENTITY_TYPE"].values = {{u"defect", u"BUG"}, {u"both", u"BUG OR TEST"}};
    columns[u"BG_DETECTION_DATE"].anyValue = false;
    columns[u"BG_DETECTION_DATE"].values = {{u"1/2/2020", u"2020-01-02"}};
    columns[u"BG_RESPONSIBLE"].values = {{u"ann", u"ann"}, {u"anne", u"Anne Smith"}};
    // RELEASES makes the reference table of BG_PROJECT an entity table; ALL_LISTS, used by
    // BG_USER_01, is not one. This set compares with regard to case, unlike the column map.
    entityTables = {u"BUG", u"RELEASES", u"TEST"};
    groups = {{u"QA", u"QATester"}, {u"DEV", u"Developer"}};
  }

  // Replaces all properties of the column, so an extra one such as SF_REFERENCE_TABLE has to be
  // set after this call.
  void Add(const char16_t* column, const char16_t* table, const char16_t* label, LONG type,
           const char16_t* style = u"") {
    FakeColumn& c = columns[column];
    c.type = type;
    c.properties = {{u"SF_TABLE_NAME", table},
                    {u"SF_USER_LABEL", label},
                    {u"SF_IS_CANFILTER", u"Y"},
                    {u"SF_EDIT_STYLE", style}};
  }

  // An unknown column and an unknown property both give an empty string. The property name has to
  // match in letter case, the column name does not.
  CBstr Property(const CBstr& column, const CBstr& property) override {
    const auto found = columns.find(column.Str());
    if (found == columns.end()) return CBstr();
    const auto value = found->second.properties.find(property.Str());
    return value == found->second.properties.end() ? CBstr() : CBstr(value->second);
  }
  HRESULT DataType(const CBstr& column, LONG* type) override {
    const auto found = columns.find(column.Str());
    if (found == columns.end()) return Global::MakeQvError(5105, 309, GUID_NULL, GUID_NULL);
    *type = found->second.type;
    return S_OK;
  }
  bool IsEntityTable(const CBstr& table) override { return entityTables.count(table.Str()) > 0; }
  HRESULT ConvertValueToText(const CBstr& column, VARIANT& value, CBstr& text) override {
    // Logged before any check, so refused conversions appear in the list too.
    converted.push_back(column.Str() + u":" + text.Str());
    // at() throws std::out_of_range for a column that was not added.
    const FakeColumn& c = columns.at(column.Str());
    const std::u16string typed = text.Str();
    // The variant and the text have to carry the same typed string; if they differ, nothing is
    // converted.
    if (value.vt != VT_BSTR || typed != qv::BstrView(value.bstrVal)) return E_INVALIDARG;
    const auto found = c.values.find(typed);
    if (found != c.values.end()) {
      text = CBstr(found->second);
      return S_OK;
    }
    // The text is left as typed, which counts as a successful conversion.
    if (c.anyValue) return S_OK;
    return Global::MakeQvError(1305, u"Not a value of the field", GUID_NULL, GUID_NULL);
  }
  // A group is found by its key or its own name, and the answer is its own name: "qa" and
  // "qatester" both give QATester. On failure groupName stays as it was.
  HRESULT UserGroupName(const CBstr& name, CBstr& groupName) override {
    for (const auto& [key, own] : groups) {
      if (CBstr(key).EqualsNoCase(name) || CBstr(own).EqualsNoCase(name)) {
        groupName = CBstr(own);
        return S_OK;
      }
    }
    return Global::MakeQvError(5100, u"No such group", GUID_NULL, GUID_NULL);
  }

  // Metadata is found without regard to case, as the project's is.
  std::map<std::u16string, FakeColumn, qv::text::NoCaseLess> columns;
  std::set<std::u16string> entityTables;
  std::map<std::u16string, std::u16string> groups;
  std::vector<std::u16string> converted;  // column:text of every conversion asked for
};

// The HRESULT of a filter condition error.
inline constexpr HRESULT kConditionError = static_cast<HRESULT>(0x8004053D);

}  // namespace qv::testing
