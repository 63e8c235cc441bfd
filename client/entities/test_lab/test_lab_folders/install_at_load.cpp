// Only the module, which takes every object of the client's libraries,
// installs the test-lab folder factory class when it is loaded; test
// programs install it themselves.
#include "client/entities/test_lab/test_lab_folders/test_lab_folder_factory.h"

namespace {

[[gnu::constructor]] void InstallTestLabFolderFactoryAtLoad() { InstallTestLabFolderFactory(); }

}  // namespace
