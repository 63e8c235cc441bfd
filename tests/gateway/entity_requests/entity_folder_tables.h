#pragma once
// The two folder tables of a project's entity folder trees, as the server
// keeps them: each row names its father folder (0 at the top, -2 under
// "Unattached"), which a list by OWNER_ID selects by.
#include "tests/gateway/project_store/project_store.h"

namespace qv::gateway {

TableSchema ApplicationEntityFolderSchema();
TableSchema ChangeEntityFolderSchema();

// The entities each tree's folders hold, as this server keeps them: a
// name and the folder (-2 for none) beside the key and version stamp.
// TRANSACTIONS: TRS_TRANSACTION_ID, TRS_NAME, TRS_FOLDER_ID,
// TRS_VER_STAMP; CHANGE_ENTITY: CIT_CE_CHANGE_ID, CIT_CE_NAME,
// CIT_CE_FOLDER_ID, CIT_CE_VER_STAMP.
TableSchema ApplicationEntitySchema();
TableSchema ChangeEntitySchema();

// The columns of one folder tree's roles, and of the entities it holds.
struct EntityFolderTable {
  const char16_t* table;
  const char16_t* name;
  const char16_t* father;
  const char16_t* sons;
  const char16_t* path;
  const char16_t* order;
  const char16_t* versionStamp;
  // The server's refusal of a name a sibling has (HRESULT 0x80040000 plus
  // the code).
  long long duplicateCode;
  const char16_t* entityTable;
  const char16_t* entityName;
  const char16_t* entityFolder;
};

// Null for a table that is no folder table.
const EntityFolderTable* EntityFolderTableOf(const std::u16string& table);

// The path the server gives a folder: "A" for the root (and the folders
// without a place), then three letters per folder from the top down,
// from each folder's id.
std::u16string EntityFolderPath(const std::u16string& fatherPath, long long id);

}  // namespace qv::gateway
