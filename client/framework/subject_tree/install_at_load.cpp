// Kept apart from the manager, so that only the module, which takes every
// object of the client's libraries, installs it when it is loaded; test
// programs install it themselves.
#include "client/framework/subject_tree/tree_manager.h"

namespace {

[[gnu::constructor]] void InstallSubjectTreeManagerAtLoad() { InstallSubjectTreeManager(); }

}  // namespace
