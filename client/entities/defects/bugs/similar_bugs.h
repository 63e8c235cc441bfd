#pragma once
// The list of defects a similar-defects answer names: records of
// BG_BUG_ID and an optional Ratio, the defects' ids in the answer's order
// with their ratios. An empty answer gives an empty list that no factory
// owns; otherwise a defect factory owns the list and makes its items
// (owner, or the connection's defect factory when null). A record without
// BG_BUG_ID fails the whole answer (1011, "Invalid key value.") and no
// list is handed out.
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/idl/list.h"

class CBaseFactory;

namespace qv::defects {

HRESULT SimilarBugsList(const CRemApiLinkXPtr& link, CBaseFactory* owner, const CBstr& answer, IList** list);

}  // namespace qv::defects
