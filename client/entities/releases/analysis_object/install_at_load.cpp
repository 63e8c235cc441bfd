// Only the module, which takes every object of the client's libraries,
// installs the connection's analysis object when it is loaded; test
// programs install it themselves.
#include "client/entities/releases/analysis_object/analysis_object.h"

namespace {

[[gnu::constructor]] void InstallAnalysisObjectAtLoad() { InstallAnalysisObject(); }

}  // namespace
