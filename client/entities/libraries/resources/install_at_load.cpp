// Only the module, which takes every object of the client's libraries,
// installs the resource factory classes when it is loaded; test programs
// register them themselves.
#include "client/entities/libraries/resources/resource_factories.h"

namespace {

[[gnu::constructor]] void InstallResourceFactoriesAtLoad() { RegisterResourceFactories(); }

}  // namespace
