#pragma once
// The roots of the two trees of comparison nodes a library or baseline
// comparison leaves on the server, found through the connection's
// comparison-node factory (a filter of its own, so the factory's shared
// state is not touched).
#include "client/core/link/server_link.h"
#include "client/idl/comparisons.h"

// The node of the comparison whose parent is -1 in the left ("Y") or right
// ("N") tree: S_OK and the node, or S_FALSE and null when the server holds
// none (a comparison never run). A failing factory, filter or list is
// returned.
HRESULT GetComparisonRoot(const CRemApiLinkXPtr& link, LONG comparisonId, bool isLeft, IComparisonNode** root);
