/*
 * Supplies the constants that set the two folder trees apart, one record for each tree. Shared
 * folder code takes such a record and reads from it the table, columns and classes to use;
 * CFolderEntity::Make, for one, looks up the table's type by typeCode.
 */
#include "client/entities/libraries/entity_folders/folder_kind.h"

#include "client/idl/entity_folders.h"

namespace qv::entity_folders {

const FolderKind& ApplicationEntityFolders() {
  // The values are matched to FolderKind's fields by position. Neighbouring columns have the same
  // type, so two swapped names would still compile and the wrong column would be used.
  static const FolderKind kind{42,
                               u"APPLICATION_ENTITY_FOLDER",
                               u"AEF_ITEM_NAME",
                               u"AEF_FATHER_ID",
                               u"AEF_DESCR",
                               u"AEF_VIEW_ORDER",
                               u"AEF_NO_OF_SONS",
                               u"AEF_ITEM_PATH",
                               50055,
                               u"CApplicationEntityFactory",
                               19,
                               u"CApplicationEntityTreeManager",
                               &CLSID_ApplicationEntityFolder,
                               &CLSID_ApplicationEntityTreeManager};
  return kind;
}

const FolderKind& ChangeEntityFolders() {
  // Built once, on the first call, and alive until the program ends, so callers may keep the
  // reference.
  static const FolderKind kind{45,
                               u"CHANGE_ENTITY_FOLDER",
                               u"CIT_CEF_ITEM_NAME",
                               u"CIT_CEF_FATHER_ID",
                               u"CIT_CEF_DESCRIPTION",
                               u"CIT_CEF_VIEW_ORDER",
                               u"CIT_CEF_NO_OF_SONS",
                               u"CIT_CEF_ITEM_PATH",
                               50056,
                               u"CChangeEntityFactory",
                               20,
                               u"CChangeEntityTreeManager",
                               &CLSID_ChangeEntityFolder,
                               &CLSID_ChangeEntityTreeManager};
  return kind;
}

}  // namespace qv::entity_folders
