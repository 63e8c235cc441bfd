// Only the module, which takes every object of the client's libraries,
// installs the parameter factories when it is loaded; test programs
// register them themselves.
#include "client/entities/test_plan/parameters/parameter_factories.h"

namespace {

[[gnu::constructor]] void InstallParameterFactoriesAtLoad() { RegisterParameterFactories(); }

}  // namespace
