// Kept apart, so that only the module, which takes every object of the
// client's libraries, installs these when it is loaded; test programs
// install what they need themselves.
#include "client/entities/customization/permissions/install_sections.h"
#include "client/entities/customization/permissions/workflow_mode.h"

namespace {

[[gnu::constructor]] void InstallPermissionSectionsAtLoad() {
  qv::customization::InstallPermissionSections();
  qv::customization::InstallWorkflowMode();
}

}  // namespace
