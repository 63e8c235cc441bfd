// Only the module, which takes every object of the client's libraries,
// installs the analysis segment factory class when it is loaded; test
// programs register it themselves.
#include "client/entities/releases/analysis_segments/analysis_segment_factory.h"

namespace {

[[gnu::constructor]] void InstallAnalysisSegmentFactoryAtLoad() { RegisterAnalysisSegmentFactory(); }

}  // namespace
