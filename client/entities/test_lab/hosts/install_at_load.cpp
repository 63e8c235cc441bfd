// Only the module, which takes every object of the client's libraries,
// installs the host and host-group factory classes when it is loaded; test
// programs register them themselves.
#include "client/entities/test_lab/hosts/host_factories.h"

namespace {

[[gnu::constructor]] void InstallHostFactoriesAtLoad() { RegisterHostFactories(); }

}  // namespace
