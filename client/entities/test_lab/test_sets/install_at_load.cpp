// Only the module, which takes every object of the client's libraries,
// installs the test-set factory when it is loaded; test programs register
// it themselves.
#include "client/entities/test_lab/test_sets/test_set_factory.h"

namespace {

[[gnu::constructor]] void InstallTestSetFactoryAtLoad() { RegisterTestSetFactory(); }

}  // namespace
