// Only the module, which takes every object of the client's libraries,
// installs the business-process model factory classes when it is loaded;
// test programs install what they need themselves.
#include "client/entities/business_components/bp_models/bp_model_factories.h"

namespace {

[[gnu::constructor]] void InstallBPModelFactoriesAtLoad() { RegisterBPModelFactories(); }

}  // namespace
