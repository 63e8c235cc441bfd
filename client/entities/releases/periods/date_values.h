#pragma once
// Dates as the release tree's fields give them, and the one rule a date
// of a cycle or a milestone keeps against its release's start and end:
// both hold a date inside their release, and the release is read the same
// way for both, so the rule and its messages are kept here once.
#include "platform/automation/dispatch.h"

// An empty, null or empty-text value: no date at all.
bool IsEmptyDateValue(const VARIANT& value);
// The value as a DATE; 0.0 for an empty value or one that is no date.
DATE DateOfValue(const VARIANT& value);

// The release's REL_START_DATE, then its REL_END_DATE, as its fields give
// them; E_POINTER for no release, the first failure as it is.
HRESULT ReadReleaseDates(IDispatch* release, VARIANT* start, VARIANT* end);

// The message of the rule the date breaks against its release's start and
// end (the release's field values as read): both must be set, and the
// date must not fall on a day before the start or after the end. Null
// when the date keeps the rule. The caller reports it as its error 8507.
const char16_t* DateOutsideRelease(const VARIANT& releaseStart, const VARIANT& releaseEnd, DATE date);
