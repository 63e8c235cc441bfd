#pragma once
// Calendar time with milliseconds from the process-wide clock.
#include "platform/automation/types.h"
#include "platform/system/clock.h"

// Local time in the process's time zone (TZ) and UTC.
void GetLocalTime(SYSTEMTIME* time);
void GetSystemTime(SYSTEMTIME* time);

namespace qv::sys {

SYSTEMTIME LocalTime(const Clock& clock);
SYSTEMTIME UtcTime(const Clock& clock);
// Breaks a calendar instant into its fields (UTC or local).
SYSTEMTIME ToSystemTime(Clock::WallTimePoint instant, bool local);

}  // namespace qv::sys
