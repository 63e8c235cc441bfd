// Only the module, which takes every object of the client's libraries,
// installs the release-folder factory class when it is loaded; test
// programs register it themselves.
#include "client/entities/releases/release_folders/release_folder_factory.h"

namespace {

[[gnu::constructor]] void InstallReleaseFolderFactoryAtLoad() { RegisterReleaseFolderFactory(); }

}  // namespace
