#pragma once
// The business-process models of the sample project, kept as data: model
// folders 1 "Models" (the root) and 2 "Orders" below it; model 1 "Order to
// cash" in folder 2, represented by requirement 4
// (Reports); its path 1 "Happy path"
// and elements 1 "Receive order" and 2 "Ship"; link 1 from requirement 1
// to requirement 2; no alerts yet. Served through the simple-key requests,
// with their fields for the project's Fields section.
#include <vector>

#include "client/entities/customization/section_data.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/project_store/project_store.h"

namespace qv::gateway {

void AddSampleBPModelTables(ProjectStore& store);
std::vector<SimpleKeyTable> SampleBPModelSimpleKeyTables();
std::vector<customization::SectionRow> SampleBPModelFieldRows();

}  // namespace qv::gateway
