// Only the module, which takes every object of the client's libraries,
// installs the content factory classes when it is loaded; test programs
// register them themselves.
#include "client/entities/libraries/content/content_factories.h"

namespace {

[[gnu::constructor]] void InstallContentFactoriesAtLoad() { RegisterContentFactories(); }

}  // namespace
