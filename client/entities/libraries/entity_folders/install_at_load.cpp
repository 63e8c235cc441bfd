// Kept apart, so that only the module, which takes every object of the
// client's libraries, installs the creators when it is loaded; test
// programs install them themselves.
#include "client/entities/libraries/entity_folders/tree_manager.h"

namespace {

[[gnu::constructor]] void InstallEntityFolderTreesAtLoad() { qv::entity_folders::InstallEntityFolderTreeManagers(); }

}  // namespace
