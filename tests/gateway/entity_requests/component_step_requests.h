#pragma once
// What the server does beside the plain simple-key requests for the steps
// of a component's facets (COMPONENT_STEP): a list names the facet as
// CS_FACET_ID, and a new step takes its place from ORDER (-4: after the
// last step of its facet) and its component from its facet.
#include "client/core/records/frec.h"
#include "tests/gateway/entity_requests/request_values.h"
#include "tests/gateway/project_store/project_store.h"

namespace qv::gateway {

// The list request with CS_FACET_ID read as the owner's id.
CFrec ComponentStepListRequest(const CFrec& asked);
// The position and component of a new step, into its values.
void PlaceNewComponentStep(ProjectStore& store, const CFrec& asked, Values& values);

}  // namespace qv::gateway
