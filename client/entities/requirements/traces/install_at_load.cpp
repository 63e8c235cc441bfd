// Only the module, which takes every object of the client's libraries,
// installs the trace items when it is loaded; test programs install them
// themselves.
#include "client/entities/requirements/traces/trace.h"

namespace {

[[gnu::constructor]] void InstallTraceItemsAtLoad() { InstallTraceItems(); }

}  // namespace
