// Only the module, which takes every object of the client's libraries,
// installs the configuration factory when it is loaded; test programs
// register it themselves.
#include "client/entities/test_plan/test_configs/test_config_factory.h"

namespace {

[[gnu::constructor]] void InstallTestConfigFactoryAtLoad() { RegisterTestConfigFactory(); }

}  // namespace
