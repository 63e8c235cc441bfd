// Only the module, which takes every object of the client's libraries,
// installs the factories of run iterations, criteria and coverage rows
// when it is loaded; test programs register them themselves.
#include "client/entities/test_lab/run_criteria/criteria_factories.h"

namespace {

[[gnu::constructor]] void InstallRunCriteriaFactoriesAtLoad() { RegisterRunCriteriaFactories(); }

}  // namespace
