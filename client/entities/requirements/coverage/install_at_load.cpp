// Only the module, which takes every object of the client's libraries,
// installs the coverage factories and parts when it is loaded; test
// programs install them themselves.
#include "client/entities/requirements/coverage/coverage_parts.h"

namespace {

[[gnu::constructor]] void InstallRequirementCoverageAtLoad() { InstallRequirementCoverage(); }

}  // namespace
