#pragma once
// The application-entity folders of the sample project, kept as rows of
// APPLICATION_ENTITY_FOLDER in a project store and served to the folder
// nodes' simple-key requests, with the fields the project's customization
// describes for the table.
#include <string>
#include <vector>

#include "client/entities/customization/section_data.h"
#include "tests/gateway/entity_requests/entity_requests.h"
#include "tests/gateway/lib/gateway.h"
#include "tests/gateway/project_store/project_store.h"

namespace qv::gateway {

struct SampleEntityFolder {
  long long id;
  std::u16string name;  // AEF_ITEM_NAME
  long long father;     // AEF_FATHER_ID: 0 under the root
};

// The rows, in id order.
const std::vector<SampleEntityFolder>& SampleEntityFolders();
// The Fields section's rows of the folder table.
std::vector<customization::SectionRow> SampleEntityFolderFields();
// Declares the table in the store, puts the rows in and has the requests
// serve it (beside the simple-key tables they already serve).
void ServeSampleEntityFolders(Gateway& gateway, ProjectStore& store, EntityRequests& requests);

}  // namespace qv::gateway
