// Only the module, which takes every object of the client's libraries,
// installs the component step factory class when it is loaded; test
// programs install what they need themselves.
#include "client/entities/business_components/component_steps/component_step_factory.h"

namespace {

[[gnu::constructor]] void InstallComponentStepFactoryAtLoad() { RegisterComponentStepFactory(); }

}  // namespace
