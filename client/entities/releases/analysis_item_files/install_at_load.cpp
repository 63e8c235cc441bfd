// Only the module, which takes every object of the client's libraries,
// installs the analysis item file factory class when it is loaded; test
// programs register it themselves.
#include "client/entities/releases/analysis_item_files/analysis_item_file_factory.h"

namespace {

[[gnu::constructor]] void InstallAnalysisItemFileFactoryAtLoad() { RegisterAnalysisItemFileFactory(); }

}  // namespace
