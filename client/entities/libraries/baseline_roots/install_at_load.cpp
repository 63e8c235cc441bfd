// Only the module, which takes every object of the client's libraries,
// installs the baseline-root factory class when it is loaded; test
// programs register it themselves.
#include "client/entities/libraries/baseline_roots/baseline_root_factory.h"

namespace {

[[gnu::constructor]] void InstallBaselineRootFactoryAtLoad() { RegisterBaselineRootFactory(); }

}  // namespace
