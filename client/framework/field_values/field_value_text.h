#pragma once
// Field values between what clients put and read (VARIANTs) and the field
// texts entities keep and post, checked against the field metadata on the
// way in. The connection is the caller's link: its project's customization,
// factories and tree managers answer the look-ups.
//
// After a failure the value and text may already hold the changes of the
// earlier steps; callers store neither.
#include "client/core/link/server_link.h"
#include "client/core/text/cbstr.h"
#include "client/framework/fields/system_fields.h"
#include "platform/automation/hresult.h"
#include "platform/automation/variant.h"

// The field text of a value a client puts. requiredCheck: the field is
// required for the entity; rootOverride: the entity's root for the field,
// -1 for the field's own SF_ROOT_ID. blankAllowed lets a blank text of a
// required field through (a workflow assignment does that for the one put
// it makes). The value may be replaced (a canonical user name, a reference
// id).
HRESULT PrepareFieldValue(CSystemFields& fields, const CBstr& column, VARIANT* value, CBstr& text,
                          bool requiredCheck, LONG rootOverride, const CRemApiLinkXPtr& connection,
                          bool blankAllowed = false);

// The checks and conversions after the text was formed. listCheck: list and
// tree look-up failures are reported; strict: an unknown user is an error
// and a user-typed text field is read by its declared type only. Filters
// call it with both clear.
HRESULT ConvertValueToText(CSystemFields& fields, const CBstr& column, VARIANT* value, CBstr& text, bool listCheck,
                           LONG rootOverride, const CRemApiLinkXPtr& connection, bool strict);

// The value a client reads for a stored field text. S_FALSE, with the out
// value untouched, for a by-code field whose text names no node.
HRESULT ConvertTextToValue(CSystemFields& fields, const CBstr& column, const CBstr& text,
                           const CRemApiLinkXPtr& connection, VARIANT* value);

// "year-month-day" of a value read as a date in the user locale, with
// two-digit month and day when padded; years outside 1900 to 2100 fail.
HRESULT FormatDateText(const VARIANT& value, CBstr& text, bool padded);
// The same with the time of day; a value at midnight whose text does not
// spell "00:00" gives the date alone.
HRESULT FormatDateTimeText(const VARIANT& value, CBstr& text, bool padded);

// Whether the value belongs to the field's list or tree: the extensions'
// corresponding-node handlers first (they may rewrite every in/out
// argument), then the subject tree for root 2 or the customization list of
// the root. A node found rewrites the text: its id for a by-code field,
// else its name.
HRESULT VerifyListValue(CSystemFields& fields, LONG& rootId, const VARIANT& value, CBstr& text, CBstr& column,
                        const CBstr& label, CBstr& verifyText, bool& listCheck, const CRemApiLinkXPtr& connection);
