// Only the module, which takes every object of the client's libraries,
// installs the comparison factory class when it is loaded; test programs
// register it themselves.
#include "client/entities/libraries/comparisons/comparison_factory.h"

namespace {

[[gnu::constructor]] void InstallComparisonFactoryAtLoad() { RegisterComparisonFactory(); }

}  // namespace
