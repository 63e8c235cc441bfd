#pragma once
// The library tree of the sample project, kept as data: the tables of its
// folders, libraries and baselines, and of its comparisons and their
// nodes, in the sample's project store (the root folder 1, "Libraries",
// and nothing else at first), served through the simple-key requests, and
// their fields for the project's Fields section.
#include <vector>

#include "client/entities/customization/section_data.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/project_store/project_store.h"

namespace qv::gateway {

// Declares LIBRARY_FOLDERS, LIBRARIES, BASELINES, RESOURCE_FOLDERS,
// RESOURCES, CONTENT_DEFINITIONS, CONTENT_ROOTS, COMPARISONS and
// COMPARISON_NODES in the store, with the root folders of the library and
// resource trees.
void AddSampleLibraryTables(ProjectStore& store);
// The tables as the simple-key requests serve them.
std::vector<SimpleKeyTable> SampleLibrarySimpleKeyTables();
// The LIBFOL_, LIB_, BL_, RFO_, RSC_, COD_ and CRT_ fields of the Fields section.
std::vector<customization::SectionRow> SampleLibraryFieldRows();

}  // namespace qv::gateway
