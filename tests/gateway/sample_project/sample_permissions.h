#pragma once
// Who may do what in the sample project: its tables' and fields' rights as
// the server sends them.
#include "tests/gateway/customization/permission_sections.h"

namespace qv::gateway {

// Defects are added by group 0 only; the sample account is in group 3, so
// it adds defects only as a site administrator.
PermissionSections SamplePermissions();

}  // namespace qv::gateway
