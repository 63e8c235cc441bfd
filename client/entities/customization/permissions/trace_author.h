#pragma once
// Who may remove a trace between two requirements besides the users the
// table's grants name: the author of either requirement it joins, where
// the table grants deletion to owners only (a trace has no owner of its
// own; its requirements' authors stand for it).
#include "client/core/text/cbstr.h"
#include "platform/automation/dispatch.h"

namespace qv::customization {

// The table is "REQ_TRACE" (as written), the item is a trace whose two
// requirements can both be had, and the user is the author of either of
// them (letter case ignored; the requirement it starts from is asked
// first). Each requirement is fetched through the connection: called with
// no lock of the trace or its factory held.
bool IsTraceRequirementAuthor(const CBstr& user, const CBstr& table, IDispatch* item);

}  // namespace qv::customization
