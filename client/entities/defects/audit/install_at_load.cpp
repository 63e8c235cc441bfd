// Only the module, which takes every object of the client's libraries,
// installs the audit factories' makers and extends the process's
// subsystem answerer with the history when it is loaded; test programs
// install them themselves.
#include "client/entities/defects/audit/audit_factories.h"
#include "client/entities/defects/audit/history_subsystems.h"

namespace {

[[gnu::constructor]] void InstallAuditAtLoad() {
  qv::audit::RegisterAuditFactories();
  qv::audit::InstallHistorySubsystems();
}

}  // namespace
