#pragma once
// The release tree of the sample project, kept as data: its folders,
// releases and cycles (the root folder 1, "Releases", and nothing else at
// first) and the releases' milestones and scope items (none at first),
// served through the simple-key requests, and their fields for the
// project's Fields section.
#include <vector>

#include "client/entities/customization/section_data.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/project_store/project_store.h"

namespace qv::gateway {

// Declares RELEASE_FOLDERS, RELEASES, RELEASE_CYCLES, KDW_MILESTONES and
// KDW_SCOPE_ITEM with the root folder.
void AddSampleReleaseTables(ProjectStore& store);
std::vector<SimpleKeyTable> SampleReleaseSimpleKeyTables();
// The RF_, REL_ and RCYC_ fields of the Fields section.
std::vector<customization::SectionRow> SampleReleaseFieldRows();

}  // namespace qv::gateway
