// Only the module, which takes every object of the client's libraries,
// installs the baseline factory class when it is loaded; test programs
// register it themselves.
#include "client/entities/libraries/baselines/baseline_factory.h"

namespace {

[[gnu::constructor]] void InstallBaselineFactoryAtLoad() { RegisterBaselineFactory(); }

}  // namespace
