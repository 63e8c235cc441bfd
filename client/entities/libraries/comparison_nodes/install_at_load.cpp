// Only the module, which takes every object of the client's libraries,
// installs the comparison-node factory class when it is loaded; test
// programs register it themselves.
#include "client/entities/libraries/comparison_nodes/comparison_node_factory.h"

namespace {

[[gnu::constructor]] void InstallComparisonNodeFactoryAtLoad() { RegisterComparisonNodeFactory(); }

}  // namespace
