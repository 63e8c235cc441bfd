// Only the module, which takes every object of the client's libraries,
// installs the result and deleted-asset factory classes when it is loaded;
// test programs register them themselves.
#include "client/entities/test_lab/results/result_factories.h"

namespace {

[[gnu::constructor]] void InstallResultFactoriesAtLoad() { RegisterResultFactories(); }

}  // namespace
