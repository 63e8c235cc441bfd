// Only the module, which takes every object of the client's libraries,
// installs the cycle factory class and the requirements' service of the
// release of a cycle when it is loaded; test programs register them
// themselves.
#include "client/entities/releases/cycles/cycle_factory.h"

namespace {

[[gnu::constructor]] void InstallCycleFactoryAtLoad() {
  RegisterCycleFactory();
  InstallCycleReleasesForRequirements();
}

}  // namespace
