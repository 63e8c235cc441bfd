// Only the module, which takes every object of the client's libraries,
// installs the run-step factories when it is loaded; test programs
// register them themselves.
#include "client/entities/test_lab/run_steps/step_factory.h"

namespace {

[[gnu::constructor]] void InstallStepFactoriesAtLoad() { RegisterStepFactories(); }

}  // namespace
