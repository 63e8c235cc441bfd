// Kept apart, so that only the module, which takes every object of the
// client's libraries, installs the alert manager when it is loaded; test
// programs install it themselves.
#include "client/entities/defects/alerts/alert_manager.h"

namespace {

[[gnu::constructor]] void InstallAlertManagerAtLoad() { qv::alerts::InstallAlertManager(); }

}  // namespace
