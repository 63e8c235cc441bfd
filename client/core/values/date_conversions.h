#pragma once
// Dates between the server's texts, automation DATEs and the user's locale.
// Texts in the user's locale follow the module's user locale (never the
// process's C locale, which these routines leave alone).
#include "client/core/text/cbstr.h"
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"
#include "platform/automation/variant.h"

// The parts of a value read as a date in the user's locale. A year written
// with fewer than three digits, or below 100, is taken as 2000 + year
// below 50 and 1900 + year from 50. A value that is no date raises
// FIELD_E_VERIFIED (message 310); a year outside 1900 to 2100 raises
// QvOLE_INVALID_PARAM (message 311). Returns S_OK or the raised HRESULT.
HRESULT VariantToDateParts(const VARIANT& value, LONG* day, LONG* month, LONG* year, LONG* hour, LONG* minute,
                           LONG* second);

// The text read as a date in the user's locale, else as "y/m/d", "y.m.d"
// or "m\d\y" (the last two add 1900 to a year below 1000) written out in the
// user's short date form and read again. Returns VT_DATE, or VT_EMPTY when
// no date comes out; a date is also copied into *out (when given). An empty
// text leaves *out alone.
VARIANT TextToDateVariant(WideArg text, VARIANT* out);

// A server date-time text "y-m-d h:m:s" (1970-01-01 00:00:00 unless all
// six numbers are there; fields beyond their range carry over) as date and
// time text in the user's locale. Returns 0; 1 when the date cannot be
// written (out is then empty). An empty text returns emptyResult and
// leaves out alone.
LONG ServerDateToLocaleText(WideArg serverText, CBstr& out, LONG emptyResult);

// ServerDateToLocaleText read back as a VT_DATE; when that text is no date,
// *out receives the server text itself (VT_BSTR). Returns what
// ServerDateToLocaleText returned.
LONG TextToDateVariantLenient(WideArg serverText, VARIANT* out, LONG emptyResult);

// Whole days from a to b, cut toward zero (36 hours are 1 day, and -1 the
// other way round). E_INVALIDARG, with *days untouched, when either DATE
// is no calendar date.
HRESULT DaysBetweenDates(DATE a, DATE b, LONG* days);
// Whole days from a to the current local time.
HRESULT DaysSinceDate(DATE a, LONG* days);

namespace Global {

// Mode 0: date "m/d/y", time "h:m:s"; mode 1: date "m-d", time "h-m-s";
// other modes: both empty. Numbers without leading zeros. The outs receive
// new BSTRs that the caller frees. False, with nothing set, when the DATE
// is no calendar date or an out pointer is null.
bool DateAndTimeNames(DATE date, BSTR* timeText, BSTR* dateText, LONG mode);

}  // namespace Global
