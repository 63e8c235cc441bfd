/*
 * Turns one fixed list of folders into store rows and a served table, and describes the table's
 * columns as field rows. ServeSampleEntityFolders declares the table, inserts the rows, then
 * registers the table with the requests; the field rows are built on their own from the same
 * column names.
 */
#include "tests/gateway/sample_project/sample_entity_folders.h"

#include <string>

#include "platform/text/utf.h"
#include "tests/gateway/entity_requests/entity_folder_tables.h"

namespace qv::gateway {

const std::vector<SampleEntityFolder>& SampleEntityFolders() {
  static const std::vector<SampleEntityFolder> rows = {
      {1, u"Billing", 0}, {2, u"Invoices", 1}, {3, u"Payments", 1}, {4, u"Accounts", 0}, {5, u"Reports", 0},
  };
  return rows;
}

std::vector<customization::SectionRow> SampleEntityFolderFields() {
  std::vector<customization::SectionRow> rows;
  // The column name doubles as the label, and all four are described as char, the numeric ids and
  // counts included.
  for (const char16_t* column : {u"AEF_ITEM_ID", u"AEF_ITEM_NAME", u"AEF_FATHER_ID", u"AEF_NO_OF_SONS"}) {
    rows.push_back({{u"SF_TABLE_NAME", u"APPLICATION_ENTITY_FOLDER"}, {u"SF_COLUMN_NAME", column},
                    {u"SF_USER_LABEL", column}, {u"SF_COLUMN_TYPE", u"char"}, {u"SF_FIELD_SIZE", u"255"},
                    {u"SF_IS_SYSTEM", u"Y"}, {u"SF_IS_ACTIVE", u"Y"}});
  }
  return rows;
}

void ServeSampleEntityFolders(Gateway& gateway, ProjectStore& store, EntityRequests& requests) {
  store.AddTable(ApplicationEntityFolderSchema());
  for (const SampleEntityFolder& row : SampleEntityFolders()) {
    long long sons = 0;
    // Counts direct children from the list itself, so the stored number follows an edit of the
    // rows: Billing (1) is father of 2 and 3 and gets 2, the other four get 0.
    for (const SampleEntityFolder& other : SampleEntityFolders()) sons += other.father == row.id ? 1 : 0;
    store.Insert(u"APPLICATION_ENTITY_FOLDER", row.id,
                 {{u"AEF_ITEM_NAME", row.name},
                  {u"AEF_FATHER_ID", text::Utf8ToUtf16(std::to_string(row.father))},
                  {u"AEF_NO_OF_SONS", text::Utf8ToUtf16(std::to_string(sons))}});
  }
  // A list of sub-folders holds the rows one level deeper too, as the
  // server's does.
  requests.ServeSimpleKeyTables(gateway, {{u"APPLICATION_ENTITY_FOLDER", u"AEF_FATHER_ID", u"", 2}});
}

}  // namespace qv::gateway
