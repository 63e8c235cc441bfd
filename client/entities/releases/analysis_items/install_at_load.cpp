// Only the module, which takes every object of the client's libraries,
// installs the analysis item factory class when it is loaded; test
// programs register it themselves.
#include "client/entities/releases/analysis_items/analysis_item_factory.h"

namespace {

[[gnu::constructor]] void InstallAnalysisItemFactoryAtLoad() { RegisterAnalysisItemFactory(); }

}  // namespace
