#pragma once
// The two entity folder trees of a project, application-entity folders and
// change-entity folders, are one implementation: they differ only in these
// constants (the table of their rows, the type code that keys the
// project's registry of their nodes, the column of each role, and the
// classes that serve them).
#include "platform/automation/guid.h"
#include "platform/automation/types.h"

namespace qv::entity_folders {

struct FolderKind {
  LONG typeCode;
  const char16_t* table;
  const char16_t* nameColumn;
  const char16_t* fatherColumn;
  const char16_t* descriptionColumn;
  const char16_t* orderColumn;
  const char16_t* sonsColumn;
  const char16_t* pathColumn;
  // The code of the server's refusal of a name a sibling has.
  LONG duplicateNameCode;
  // The factory class of the entities the tree's folders hold
  // (EntityFactory), and the type code that owns them.
  const char16_t* entityFactoryClass;
  short depthType;
  // The connection's object creator that makes the tree's manager.
  const char16_t* managerClass;
  const GUID* folderClsid;
  const GUID* managerClsid;
};

const FolderKind& ApplicationEntityFolders();
const FolderKind& ChangeEntityFolders();

// The ids of the two nodes that have no row on the server.
inline constexpr LONG kRootId = 0;
inline constexpr LONG kUnattachedId = -2;

inline bool IsSpecialNode(LONG id) { return id == kRootId || id == kUnattachedId; }

}  // namespace qv::entity_folders
