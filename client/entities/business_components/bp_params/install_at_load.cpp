// Only the module, which takes every object of the client's libraries,
// installs the factory classes of iterations, iteration values and flow
// parameters when it is loaded; test programs register them themselves.
#include "client/entities/business_components/bp_params/bp_param_factories.h"

namespace {

[[gnu::constructor]] void InstallBPParamFactoriesAtLoad() { RegisterBPParamFactories(); }

}  // namespace
