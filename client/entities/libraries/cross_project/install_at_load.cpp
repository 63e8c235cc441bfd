// Only the module, which takes every object of the client's libraries,
// installs the connection's cross-project object when it is loaded; test
// programs install it themselves.
#include "client/entities/libraries/cross_project/cross_project_api.h"

namespace {

[[gnu::constructor]] void InstallCrossProjectAPIAtLoad() { InstallCrossProjectAPI(); }

}  // namespace
