// Only the module, which takes every object of the client's libraries,
// installs the design-step factory when it is loaded; test programs
// register it themselves.
#include "client/entities/test_plan/design_steps/design_step_factory.h"

namespace {

[[gnu::constructor]] void InstallDesignStepFactoryAtLoad() { RegisterDesignStepFactory(); }

}  // namespace
