// Kept apart from the creation, so that only the module, which takes every
// object of the client's libraries, installs the factory classes when it is
// loaded; test programs register them themselves.
#include "client/framework/factory_template/factory_object.h"

namespace {

// The server link makes its factories through these creators.
[[gnu::constructor]] void InstallFactoryClassesAtLoad() { RegisterFactoryClasses(); }

}  // namespace
