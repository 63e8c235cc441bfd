// Only the module, which takes every object of the client's libraries,
// installs the library-folder factory class when it is loaded; test
// programs register it themselves.
#include "client/entities/libraries/library_folders/library_folder_factory.h"

namespace {

[[gnu::constructor]] void InstallLibraryFolderFactoryAtLoad() { RegisterLibraryFolderFactory(); }

}  // namespace
