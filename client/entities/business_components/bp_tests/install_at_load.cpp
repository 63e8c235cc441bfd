// Only the module, which takes every object of the client's libraries,
// gives tests their business-process faces when it is loaded; test
// programs install the part themselves.
#include "client/entities/business_components/bp_tests/business_process.h"

namespace {

[[gnu::constructor]] void InstallBusinessProcessPartAtLoad() { InstallBusinessProcessPart(); }

}  // namespace
