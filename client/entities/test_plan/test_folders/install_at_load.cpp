// Only the module, which takes every object of the client's libraries,
// installs the test-folder factory class when it is loaded; test programs
// install it themselves.
#include "client/entities/test_plan/test_folders/test_folder_factory.h"

namespace {

[[gnu::constructor]] void InstallTestFolderFactoryAtLoad() { InstallTestFolderFactory(); }

}  // namespace
