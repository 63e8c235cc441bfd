// Only the module, which takes every object of the client's libraries,
// installs the analysis item folder factory class when it is loaded; test
// programs register it themselves.
#include "client/entities/releases/analysis_folders/analysis_folder_factory.h"

namespace {

[[gnu::constructor]] void InstallAnalysisItemFolderFactoryAtLoad() { RegisterAnalysisItemFolderFactory(); }

}  // namespace
