#pragma once
// The date and time texts exchanged with the server, and VARIANTs read as
// dates. DATE is the automation date (days since 1899-12-30).
#include "client/core/text/cbstr.h"
#include "platform/automation/types.h"
#include "platform/automation/variant.h"

// "HH:MM:SS" of the time of day.
CBstr DateToTimeText(DATE date);
// "YYYY-MM-DD" (the year without padding).
CBstr DateToDateText(DATE date);
// Reads "Y-M-D h:m:s" (fields that are missing stay 0). 0 when the fields
// make no valid date (an empty text, a month or day of 0).
DATE ParseDateTimeText(const OLECHAR* text);
// VT_BSTR: the text read as a date alone (any time is dropped), or, when
// that gives nothing, as a time alone. VT_R8: the number itself. Anything
// else is converted to VT_R8; a failing conversion throws qv::ComError.
DATE VariantToDate(const VARIANT& value);
