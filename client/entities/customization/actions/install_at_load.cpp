// Kept apart, so that only the module, which takes every object of the
// client's libraries, registers the section when it is loaded; test
// programs register it themselves.
#include "client/entities/customization/actions/customization_actions.h"

namespace {

[[gnu::constructor]] void InstallActionsAtLoad() { qv::customization::InstallActionsSection(); }

}  // namespace
