#pragma once
// Day counts of a dated period (a release or a cycle), measured against the
// local time of the process clock.
//
// Day counts are whole days, cut toward zero. A date that is no calendar
// date counts as 65535 days (the server's marker for "cannot be counted"),
// so callers that add to it see 65536 rather than a failure. A DATE of 0.0
// stands for an empty date.
#include "client/core/text/cbstr.h"
#include "platform/automation/types.h"

inline constexpr LONG kUncountableDays = 0xFFFF;

// Whole days from a to b, cut toward zero; kUncountableDays when either
// is no calendar date.
LONG DaysFromTo(DATE a, DATE b);
// Whole days from the local time now to d (negative once d is past).
LONG DaysFromNowTo(DATE d);
// The local time now as a DATE.
DATE LocalNow();

struct PeriodFigures {
  LONG duration = -1;  // days, both ends counted; -1 when a date is empty
  LONG daysLeft = 0;   // the duration before the start, else days to the end + 1
  bool started = false;
};

// The figures of a period: not started while start - now >= 0 (its days
// left are then its duration); an empty start counts as started.
PeriodFigures FiguresOfPeriod(DATE start, DATE end);

// "yyyy-mm-dd" of a DATE; empty when it is no calendar date.
CBstr DateOnlyText(DATE date);
