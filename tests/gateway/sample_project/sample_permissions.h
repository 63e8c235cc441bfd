#pragma once
// Who may do what in the sample project: its tables' and fields' rights as
// the server sends them.
#include <string>
#include <vector>

#include "client/entities/customization/section_data.h"
#include "tests/gateway/customization/permission_sections.h"

namespace qv::gateway {

// Defects are added by group 0 only; the sample account is in group 3, so
// it adds defects only as a site administrator; tests it adds (groups 0
// and 3).
PermissionSections SamplePermissions();
// The DATA text of the sample project's Actions section: the sample
// account's groups (0 and 3) may capture baselines.
std::u16string SampleActionsData();
// The sample project's Fields rows with the field rights its permissions
// check: summary changed by groups 0 and 3, status owner sensible.
std::vector<customization::SectionRow> SampleFieldRowsWithRights();

}  // namespace qv::gateway
