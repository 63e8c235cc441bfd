#pragma once
// The two folder tables of a project's entity folder trees, as the server
// keeps them: each row names its father folder (0 at the top, -2 under
// "Unattached"), which a list by OWNER_ID selects by.
#include "tests/gateway/project_store/project_store.h"

namespace qv::gateway {

TableSchema ApplicationEntityFolderSchema();
TableSchema ChangeEntityFolderSchema();

}  // namespace qv::gateway
