// Kept apart from the creators, so that only the module, which takes every
// object of the client's libraries, installs them when it is loaded; test
// programs install them themselves.
#include "client/framework/command/command_creators.h"

namespace {

[[gnu::constructor]] void InstallCommandCreatorsAtLoad() { InstallCommandCreators(); }

}  // namespace
