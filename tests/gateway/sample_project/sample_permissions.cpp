#include "tests/gateway/sample_project/sample_permissions.h"

#include <string_view>

#include "tests/gateway/customization/fields_fixture.h"
#include "tests/gateway/sample_project/sample_libraries.h"

namespace qv::gateway {

PermissionSections SamplePermissions() {
  PermissionSections sections;
  sections.tables = {
      {{u"TB_TABLE_NAME", u"BUG"}, {u"TB_USER_LABEL", u"Defects"}, {u"TB_GRANT_ADD", u"8"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"8"}, {u"TB_OWNER_SENSIBLE_DELETE", u"1"},
       {u"TB_OWNER_FIELD_NAME", u"BG_DETECTED_BY"}, {u"TB_SUPPORTS_LIBRARIES", u"R"}},
      {{u"TB_TABLE_NAME", u"REQ"}, {u"TB_USER_LABEL", u"Requirements"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"8"}, {u"TB_SUPPORTS_LIBRARIES", u"r"}},
      // The customization lists: the sample account changes them.
      {{u"TB_TABLE_NAME", u"LISTS"}, {u"TB_USER_LABEL", u"Lists"}, {u"TB_GRANT_MODIFY", u"9"}},
      // The field descriptions: the sample account commits a new defect field.
      {{u"TB_TABLE_NAME", u"SYSTEM_FIELD"}, {u"TB_USER_LABEL", u"Fields"}, {u"TB_GRANT_MODIFY", u"9"}},
      // The library tree: the sample account adds a folder and a library.
      {{u"TB_TABLE_NAME", u"LIBRARY_FOLDERS"}, {u"TB_USER_LABEL", u"Library Folders"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"8"}},
      {{u"TB_TABLE_NAME", u"LIBRARIES"}, {u"TB_USER_LABEL", u"Libraries"}, {u"TB_GRANT_ADD", u"9"},
       {u"TB_GRANT_MODIFY", u"9"}, {u"TB_GRANT_DELETE", u"8"}},
  };
  // The field rights travel in the Fields section (SampleFieldRowsWithRights).
  return sections;
}

std::vector<customization::SectionRow> SampleFieldRowsWithRights() {
  std::vector<customization::SectionRow> rows = SampleFieldRows();
  const auto set = [&rows](std::u16string_view column, std::u16string_view name, std::u16string_view value) {
    for (customization::SectionRow& row : rows) {
      bool match = false;
      for (const auto& [key, text] : row) match = match || (key == u"SF_COLUMN_NAME" && text == column);
      if (!match) continue;
      for (auto& [key, text] : row) {
        if (key == name) text = value;
      }
    }
  };
  set(u"BG_SUMMARY", u"SF_GRANT_MODIFY", u"9");
  set(u"BG_STATUS", u"SF_OWNER_SENSIBLE", u"1");
  for (customization::SectionRow& row : SampleLibraryFieldRows()) rows.push_back(std::move(row));
  return rows;
}

}  // namespace qv::gateway
