// Only the module, which takes every object of the client's libraries,
// installs the component factory class when it is loaded; test programs
// register it themselves.
#include "client/entities/business_components/components/component_factory.h"

namespace {

[[gnu::constructor]] void InstallComponentFactoryAtLoad() { RegisterComponentFactory(); }

}  // namespace
