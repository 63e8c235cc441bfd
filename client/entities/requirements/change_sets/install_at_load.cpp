// Only the module, which takes every object of the client's libraries,
// installs the change-set factories when it is loaded; test programs
// register them themselves.
#include "client/entities/requirements/change_sets/change_factories.h"

namespace {

[[gnu::constructor]] void InstallChangeFactoriesAtLoad() { RegisterChangeFactories(); }

}  // namespace
