/*
 * Computes day counts for a period and writes dates as text. The counts go through DaysFromTo,
 * which turns a failure into a fixed marker, so callers get a number and no error.
 */
#include "client/entities/releases/periods/period_figures.h"

#include <cstdio>

#include "client/core/values/date_conversions.h"
#include "platform/automation/oledate.h"
#include "platform/system/local_time.h"

LONG DaysFromTo(DATE a, DATE b) {
  LONG days = 0;
  return SUCCEEDED(DaysBetweenDates(a, b, &days)) ? days : kUncountableDays;
}

DATE LocalNow() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  DATE date = 0.0;
  SystemTimeToVariantTime(&now, &date);
  return date;
}

LONG DaysFromNowTo(DATE d) { return DaysFromTo(LocalNow(), d); }

PeriodFigures FiguresOfPeriod(DATE start, DATE end) {
  PeriodFigures figures;
  // Both ends count: a start of 100.0 and an end of 102.0 give 2 + 1 = 3.
  if (start != 0.0 && end != 0.0) figures.duration = DaysFromTo(start, end) + 1;
  if (start - LocalNow() >= 0) {
    figures.started = false;
    figures.daysLeft = figures.duration;
  } else {
    figures.started = true;
    // The clock is read again here. An end 2.5 days ahead gives 2 + 1 = 3, and one 3.5 days past
    // gives -3 + 1 = -2.
    figures.daysLeft = DaysFromNowTo(end) + 1;
  }
  return figures;
}

CBstr DateOnlyText(DATE date) {
  SYSTEMTIME parts{};
  if (!VariantTimeToSystemTime(date, &parts)) return CBstr();
  char text[32];
  std::snprintf(text, sizeof text, "%d-%02d-%02d", parts.wYear, parts.wMonth, parts.wDay);
  CBstr written;
  written = static_cast<const char*>(text);
  return written;
}
