// Only the module, which takes every object of the client's libraries,
// installs the version control when it is loaded; test programs install it
// themselves.
#include "client/entities/libraries/version_control/install.h"

namespace {

[[gnu::constructor]] void InstallVersionControlAtLoad() { InstallVersionControl(); }

}  // namespace
