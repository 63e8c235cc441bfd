// Only the module, which takes every object of the client's libraries,
// installs the condition factory when it is loaded; test programs register
// it themselves.
#include "client/entities/test_lab/conditions/condition_factory.h"

namespace {

[[gnu::constructor]] void InstallConditionFactoryAtLoad() { RegisterConditionFactory(); }

}  // namespace
