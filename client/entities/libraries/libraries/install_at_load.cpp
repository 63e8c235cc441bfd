// Only the module, which takes every object of the client's libraries,
// installs the library factory class when it is loaded; test programs
// register it themselves.
#include "client/entities/libraries/libraries/library_factory.h"

namespace {

[[gnu::constructor]] void InstallLibraryFactoryAtLoad() { RegisterLibraryFactory(); }

}  // namespace
