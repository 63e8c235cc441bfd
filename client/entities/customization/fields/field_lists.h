#pragma once
// The customization lists as a field sees them, by their dispatch faces:
// the list whose tree holds a node id, and the id of a list's root node.
#include "platform/automation/dispatch.h"
#include "platform/automation/hresult.h"
#include "platform/automation/variant.h"
#include "platform/com/com_ptr.h"

namespace qv::customization {

// The first list of the collection (ListByCount 1 .. Count) whose Find
// answers a node for the id; none leaves `list` null. Errors of the
// collection and the lists are returned.
HRESULT FindListHolding(IDispatch* lists, const VARIANT& nodeId, CComPtr<IDispatch>& list);
// The ID of the list's RootNode.
HRESULT ListRootId(IDispatch* list, LONG& id);

}  // namespace qv::customization
