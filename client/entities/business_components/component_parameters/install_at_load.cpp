// Only the module, which takes every object of the client's libraries,
// installs the component parameter factory class when it is loaded; test
// programs install what they need themselves.
#include "client/entities/business_components/component_parameters/component_param_factory.h"

namespace {

[[gnu::constructor]] void InstallComponentParamFactoryAtLoad() { RegisterComponentParamFactory(); }

}  // namespace
