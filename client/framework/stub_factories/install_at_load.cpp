// Kept apart, so that only the module, which takes every object of the
// client's libraries, installs the stub factories when it is loaded; test
// programs register them themselves.
#include "client/framework/stub_factories/stub_factory.h"

namespace {

[[gnu::constructor]] void InstallStubFactoriesAtLoad() { RegisterStubFactoryClasses(); }

}  // namespace
