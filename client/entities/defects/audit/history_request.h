#pragma once
// The requests of the field history: the list of an entity's (or a
// table's) field changes and the erasure of recorded changes. Built apart
// from the COM objects so that every shape of filter is checked before
// anything is sent: a filter's text ends up in the server's condition, so
// an id list must be digits and commas and a field name a column the
// project knows.
#include <string_view>

#include "client/core/records/frec.h"
#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"

class IFilterFields;

namespace qv::audit {

// Whose changes a history object reads.
struct HistoryOwner {
  CBstr entityType;  // the owner's table (BUG, REQ, TESTCYCL ...)
  CBstr ownerKey;    // the owner's key text; empty for a table's history
  CBstr secondId;    // the planning test's id of a test instance, else empty
};

// The text with leading and trailing white space removed.
CBstr TrimmedText(const CBstr& text);
// Digits and commas only, with at least one digit and no empty piece.
bool IsIdListText(std::u16string_view text);
// Letters, digits and "_" only, and a column the project's field metadata
// describes.
bool IsKnownColumn(const CBstr& column, IFilterFields* fields);

// The list request of the trimmed filter: the entries of the history's
// list in their order, and the operation that reads it ("GetAuditPropertyInfo",
// or "GetHistAuditPropertyInfo" for a stored version). E_INVALIDARG with
// its error information for an id list or a field name that fails the
// checks above; nothing is then sent.
HRESULT BuildHistoryListRequest(const HistoryOwner& owner, const CBstr& filter, const CBstr& version,
                                IFilterFields* fields, CFrec& request, CBstr& operation);

// The request of ClearHistory for the trimmed filter; an entity's history
// clears that entity's records only, whatever the shape. E_NOTIMPL for a
// filter of no known shape, E_INVALIDARG for a field name that fails the
// check or condition records that cannot be read.
HRESULT BuildClearHistoryRequest(const HistoryOwner& owner, const CBstr& filter, IFilterFields* fields,
                                 CFrec& request);

}  // namespace qv::audit
