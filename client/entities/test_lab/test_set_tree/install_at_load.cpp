// Kept apart, so that only the module, which takes every object of the
// client's libraries, installs the creator when it is loaded; test
// programs install it themselves.
#include "client/entities/test_lab/test_set_tree/tree_manager.h"

namespace {

[[gnu::constructor]] void InstallTestSetTreeManagerAtLoad() { qv::test_set_tree::InstallTestSetTreeManager(); }

}  // namespace
