/*
 * Builds the schemas of two folder trees and of the entities their folders hold, and maps a folder
 * table's name to the column names that play each role in it. The two folder schemas go through
 * one helper that relies on a fixed column order, while the lookup table repeats the same names by
 * role, so a renamed column has to change in both places. The path helper turns a folder's id into
 * letters appended to its father's path.
 */
#include "tests/gateway/entity_requests/entity_folder_tables.h"

namespace qv::gateway {
namespace {

// The columns of one tree's table in the order of their roles: id, name,
// father, description, view order, number of sub-folders, path, version
// stamp, attachment flag, type, vts.
TableSchema FolderSchema(const char16_t* table, const char16_t* const (&columns)[11]) {
  // The key is columns[0], the father is the owner column and columns[7] the version stamp;
  // reordering a caller's list would silently swap these roles.
  TableSchema schema{table, columns[0], {}, columns[2], columns[7]};
  const ColumnType types[] = {ColumnType::kText,   ColumnType::kNumber, ColumnType::kText,
                              ColumnType::kNumber, ColumnType::kNumber, ColumnType::kText,
                              ColumnType::kNumber, ColumnType::kText,   ColumnType::kText,
                              ColumnType::kText};
  // The key has no entry in types, hence the shift by one: columns[2], the father, takes types[1],
  // a number.
  for (int i = 1; i < 11; ++i) schema.columns.emplace_back(columns[i], types[i - 1]);
  return schema;
}

}  // namespace

TableSchema ApplicationEntityFolderSchema() {
  static const char16_t* const kColumns[] = {u"AEF_ITEM_ID",    u"AEF_ITEM_NAME", u"AEF_FATHER_ID",
                                             u"AEF_DESCR",      u"AEF_VIEW_ORDER", u"AEF_NO_OF_SONS",
                                             u"AEF_ITEM_PATH",  u"AEF_VER_STAMP", u"AEF_ATTACHMENT",
                                             u"AEF_ITEM_TYPE",  u"AEF_VTS"};
  return FolderSchema(u"APPLICATION_ENTITY_FOLDER", kColumns);
}

TableSchema ChangeEntityFolderSchema() {
  static const char16_t* const kColumns[] = {
      u"CIT_CEF_ITEM_ID",   u"CIT_CEF_ITEM_NAME",  u"CIT_CEF_FATHER_ID", u"CIT_CEF_DESCRIPTION",
      u"CIT_CEF_VIEW_ORDER", u"CIT_CEF_NO_OF_SONS", u"CIT_CEF_ITEM_PATH", u"CIT_CEF_VER_STAMP",
      u"CIT_CEF_ATTACHMENT", u"CIT_CEF_ITEM_TYPE",  u"CIT_CEF_VTS"};
  return FolderSchema(u"CHANGE_ENTITY_FOLDER", kColumns);
}

TableSchema ApplicationEntitySchema() {
  return {u"TRANSACTIONS",
          u"TRS_TRANSACTION_ID",
          {{u"TRS_NAME", ColumnType::kText}, {u"TRS_FOLDER_ID", ColumnType::kNumber}, {u"TRS_VER_STAMP", ColumnType::kNumber}},
          u"",
          u"TRS_VER_STAMP"};
}

TableSchema ChangeEntitySchema() {
  return {u"CHANGE_ENTITY",
          u"CIT_CE_CHANGE_ID",
          {{u"CIT_CE_NAME", ColumnType::kText},
           {u"CIT_CE_FOLDER_ID", ColumnType::kNumber},
           {u"CIT_CE_VER_STAMP", ColumnType::kNumber}},
          u"",
          u"CIT_CE_VER_STAMP"};
}

const EntityFolderTable* EntityFolderTableOf(const std::u16string& table) {
  // Static storage keeps the returned pointer valid after the call. The initialisers follow
  // EntityFolderTable's member order, where sons and path come before order, unlike the schema
  // lists above.
  static const EntityFolderTable kTables[] = {
      {u"APPLICATION_ENTITY_FOLDER", u"AEF_ITEM_NAME", u"AEF_FATHER_ID", u"AEF_NO_OF_SONS", u"AEF_ITEM_PATH",
       u"AEF_VIEW_ORDER", u"AEF_VER_STAMP", 50055, u"TRANSACTIONS", u"TRS_NAME", u"TRS_FOLDER_ID"},
      {u"CHANGE_ENTITY_FOLDER", u"CIT_CEF_ITEM_NAME", u"CIT_CEF_FATHER_ID", u"CIT_CEF_NO_OF_SONS",
       u"CIT_CEF_ITEM_PATH", u"CIT_CEF_VIEW_ORDER", u"CIT_CEF_VER_STAMP", 50056, u"CHANGE_ENTITY", u"CIT_CE_NAME",
       u"CIT_CE_FOLDER_ID"},
  };
  for (const EntityFolderTable& kept : kTables) {
    if (table == kept.table) return &kept;
  }
  return nullptr;
}

std::u16string EntityFolderPath(const std::u16string& fatherPath, long long id) {
  // Writes the id in base 26, last letter first, with A as zero: id 28 leaves remainder 2 (C),
  // then 1 (B), so under "A" the path is "AABC". Three places hold ids up to 17575; higher digits
  // are dropped, and an id of 0 or less stays "AAA".
  std::u16string code(3, u'A');
  for (int place = 2; place >= 0 && id > 0; --place, id /= 26) code[place] = static_cast<char16_t>(u'A' + id % 26);
  return (fatherPath.empty() ? u"A" : fatherPath) + code;
}

}  // namespace qv::gateway
