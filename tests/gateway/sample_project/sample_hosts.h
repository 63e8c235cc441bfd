#pragma once
// The hosts of the sample project, kept as data: the tables of its hosts,
// host groups and group members in the sample's project store (empty at
// first; the sample session adds two hosts to a new group), and their
// fields for the project's Fields section.
#include <vector>

#include "client/entities/customization/section_data.h"
#include "tests/gateway/project_store/project_store.h"

namespace qv::gateway {

// Declares HOSTS, HOST_GROUP and HOST_IN_GROUP in the store.
void AddSampleHostTables(ProjectStore& store);
// The HO_ and GH_ fields of the Fields section.
std::vector<customization::SectionRow> SampleHostFieldRows();

}  // namespace qv::gateway
