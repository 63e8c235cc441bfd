// Only the module, which takes every object of the client's libraries,
// installs the environments' factory class when it is loaded; test
// programs register it themselves.
#include "client/entities/libraries/environments/environment.h"

namespace {

[[gnu::constructor]] void InstallEnvironmentFactoryAtLoad() { RegisterEnvironmentFactory(); }

}  // namespace
