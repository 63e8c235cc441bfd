#pragma once
// The release tree of the sample project, kept as data: its folders,
// releases and cycles (the root folder 1, "Releases", and nothing else at
// first), the releases' milestones and scope items, the milestones' KPIs
// and their threshold values (none at first) and the KPI definitions (one),
// served through the simple-key requests, and their fields for the
// project's Fields section.
#include <vector>

#include "client/entities/customization/section_data.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/project_store/project_store.h"

namespace qv::gateway {

// Declares RELEASE_FOLDERS, RELEASES, RELEASE_CYCLES, KDW_MILESTONES,
// KDW_SCOPE_ITEM, KDW_KPIS, KDW_KPI_TYPES and KDW_THRESHOLD_VALUES with the
// root folder and KPI definition 1, "Defects closed".
void AddSampleReleaseTables(ProjectStore& store);
std::vector<SimpleKeyTable> SampleReleaseSimpleKeyTables();
// The RF_, REL_ and RCYC_ fields of the Fields section.
std::vector<customization::SectionRow> SampleReleaseFieldRows();

}  // namespace qv::gateway
