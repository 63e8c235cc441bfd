#pragma once
// The business components of the sample project, kept as data: the
// component folders (1 "Components", the root, where no component may be
// put; 2 "Templates"; 3 "Obsolete"; 4 "Login flows" below the root) and
// their components and the components' parameters (none at first), served
// through the simple-key requests, and their fields for the project's
// Fields section.
#include <vector>

#include "client/entities/customization/section_data.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/project_store/project_store.h"

namespace qv::gateway {

// Declares COMPONENT_FOLDER, COMPONENT, FRAMEWORK_PARAM, FACETS and
// COMPONENT_STEP with the four folders.
void AddSampleComponentTables(ProjectStore& store);
std::vector<SimpleKeyTable> SampleComponentSimpleKeyTables();
// A system field of a sample table for the Fields section: editable unless
// it is the key, modify grant of every group.
customization::SectionRow SampleTableFieldRow(const char16_t* table, const std::u16string& column, ColumnType type,
                                              bool key);
// The FC_, CO_, FP_, FCT_ and CS_ fields of the Fields section.
std::vector<customization::SectionRow> SampleComponentFieldRows();

}  // namespace qv::gateway
