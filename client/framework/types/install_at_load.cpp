// Kept apart from the registry, so that only the module, which takes every
// object of the client's libraries, installs it when it is loaded; test
// programs install it themselves.
#include "client/framework/types/object_type_manager.h"

namespace {

// The module's types are known before any object of it is made.
[[gnu::constructor]] void InstallTypesAtLoad() { InstallObjectTypeManager(); }

}  // namespace
