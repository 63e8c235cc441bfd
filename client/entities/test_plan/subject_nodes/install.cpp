/*
 * Registers a callback that builds a CSubjectNode from a folder and a link, passing null as third
 * argument.
 */
#include "client/entities/test_plan/subject_nodes/subject_node.h"

#include "client/framework/subject_tree/subject_nodes.h"

namespace qv::subject_nodes {

void InstallSubjectNodes() {
  SetSubjectNodeCreator([](IDispatch* folder, const CRemApiLinkXPtr& link, IDispatch** node) {
    return CSubjectNode::Create(folder, link, nullptr, node);
  });
}

}  // namespace qv::subject_nodes
