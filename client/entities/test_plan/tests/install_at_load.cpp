// Only the module, which takes every object of the client's libraries,
// installs the test factory when it is loaded; test programs register it
// themselves.
#include "client/entities/test_plan/tests/test_factory.h"

namespace {

[[gnu::constructor]] void InstallTestFactoryAtLoad() {
  RegisterTestFactory();
  InstallTestFactoryService();
}

}  // namespace
