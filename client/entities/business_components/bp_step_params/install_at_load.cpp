// Only the module, which takes every object of the client's libraries,
// installs the step-parameter factory when it is loaded; test programs
// register it themselves.
#include "client/entities/business_components/bp_step_params/bp_step_param_factory.h"

namespace {

[[gnu::constructor]] void InstallBPStepParamFactoryAtLoad() { RegisterBPStepParamFactory(); }

}  // namespace
