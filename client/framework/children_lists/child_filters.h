#pragma once
// The filter of the one grouped request that fetches the children of a set
// of parents: the parents' ids as one condition, and that condition added
// to the owner-id column's. Whether the caller wants the hierarchy kept is
// the lists' own rule (FilterKeepsHierarchy).
#include <string_view>

#include "client/core/text/cbstr.h"
#include "client/idl/zeph.h"
#include "platform/automation/dispatch.h"

// Whether an id text may go into a server condition: an optional "-" and
// decimal digits, nothing else.
bool IsNumericIdText(std::u16string_view text);

// Appends the parents' ids, in list order, joined by " Or " ("7 Or 12 Or
// 40"); callers pass an empty text. The ids come from objects a caller
// handed in and are written into the server's condition, so only numeric
// ids are taken: anything else is E_INVALIDARG. An item that is no entity
// is E_NOINTERFACE. On a failure the text keeps what was appended so far.
// The result of the last read on success (Count's for an empty list).
HRESULT BuildIdOrFilter(IList* parents, CBstr& idText);

// Writes "(" condition ") AND (" ids ")" on the filter's column, or the ids
// alone when the column had no condition, through the filter's own setter
// that takes a condition as written. A failing read leaves the filter
// unchanged.
HRESULT CombineFilters(const CBstr& column, const CBstr& idText, IDispatch* filter);
