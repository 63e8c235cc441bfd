// Only the module, which takes every object of the client's libraries,
// installs the flow row factory class when it is loaded; test programs
// register it themselves.
#include "client/entities/business_components/flows/flow_row_factory.h"

namespace {

[[gnu::constructor]] void InstallFlowFactoriesAtLoad() { RegisterBPComponentFactory(); }

}  // namespace
