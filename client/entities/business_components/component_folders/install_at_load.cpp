// Only the module, which takes every object of the client's libraries,
// installs the component folder factory class when it is loaded; test
// programs install what they need themselves.
#include "client/entities/business_components/component_folders/component_folder_factory.h"

namespace {

[[gnu::constructor]] void InstallComponentFolderFactoryAtLoad() { RegisterComponentFolderFactory(); }

}  // namespace
