// Only the module, which takes every object of the client's libraries,
// installs the release factory class when it is loaded; test programs
// register it themselves.
#include "client/entities/releases/releases/release_factory.h"

namespace {

[[gnu::constructor]] void InstallReleaseFactoryAtLoad() { RegisterReleaseFactory(); }

}  // namespace
