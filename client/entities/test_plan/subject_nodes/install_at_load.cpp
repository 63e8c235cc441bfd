// Kept apart, so that only the module, which takes every object of the
// client's libraries, installs the node maker when it is loaded; test
// programs install it themselves.
#include "client/entities/test_plan/subject_nodes/subject_node.h"

namespace {

[[gnu::constructor]] void InstallSubjectNodesAtLoad() { qv::subject_nodes::InstallSubjectNodes(); }

}  // namespace
