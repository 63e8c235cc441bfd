// Kept apart, so that only the module, which takes every object of the
// client's libraries, installs the start when it is loaded; test programs
// install it themselves.
#include "client/entities/test_lab/scheduler/controller_road.h"

namespace {

[[gnu::constructor]] void InstallExecutionStartAtLoad() { qv::test_lab::InstallExecutionStart(); }

}  // namespace
