// Only the module, which takes every object of the client's libraries,
// installs the library-part factory class when it is loaded; test programs
// register it themselves.
#include "client/entities/libraries/library_parts/library_part_factory.h"

namespace {

[[gnu::constructor]] void InstallLibraryPartFactoryAtLoad() { RegisterLibraryPartFactory(); }

}  // namespace
