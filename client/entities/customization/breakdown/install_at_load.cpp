// Kept apart, so that only the module, which takes every object of the
// client's libraries, registers the section when it is loaded; test
// programs register it themselves.
#include "client/entities/customization/breakdown/breakdown_types.h"

namespace {

[[gnu::constructor]] void InstallBreakdownTypesAtLoad() { qv::customization::InstallBreakdownTypesSection(); }

}  // namespace
