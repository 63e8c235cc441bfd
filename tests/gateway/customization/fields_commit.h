#pragma once
// The server's side of a "Fields" commit: the change records the client
// sends (one record per changed field, its description's columns by name)
// applied to the rows the server keeps, giving the section's new DATA. A
// record of a table and column the rows hold replaces the values it names
// (a column the record lacks keeps its value); any other record is a new
// field. The rows are kept across commits.
#include <vector>

#include "client/entities/customization/section_data.h"
#include "tests/gateway/customization/commit_server.h"

namespace qv::gateway {

// The applier of a commit server, starting from the rows given.
CustomizationCommitServer::Applier FieldsApplier(std::vector<customization::SectionRow> rows);

}  // namespace qv::gateway
