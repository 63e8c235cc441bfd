#pragma once
// The business-process flow of the sample project, kept as data: test 5's
// flow rows (11 "Login" placing component 7 at order 1, with three
// iterations and four flow parameters; 12 a group at order 2; 13 "Logout"
// placing component 8 inside the group), served through the simple-key
// requests.
//
//   flow parameters of row 11: 21 "A" (input, order 2), 22 "B" (input,
//     order 2), 23 "C" (input, order 7), 24 "Out" (output, order 0)
//   iterations of row 11: 31 (order 0), 32 (order 1), 33 (order 5)
//   iteration values: 41 of iteration 31 for parameter 21 ("x")
#include <vector>

#include "client/entities/customization/section_data.h"

#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/project_store/project_store.h"

namespace qv::gateway {

// Declares BPTEST_TO_COMPONENTS, BP_ITERATION, BP_PARAM and BP_ITER_PARAM
// with the rows above.
void AddSampleFlowTables(ProjectStore& store);
std::vector<SimpleKeyTable> SampleFlowSimpleKeyTables();
// The BC_, BPI_, BPIP_ and BPP_ fields of the Fields section.
std::vector<customization::SectionRow> SampleFlowFieldRows();
// Each table with its columns (the key first), for a fixture's fields.
std::vector<std::pair<std::u16string, std::vector<std::u16string>>> SampleFlowColumns();

}  // namespace qv::gateway
