#pragma once
// The automation DATE: days since 1899-12-30 00:00 as a double. The whole
// part counts days (negative before 1899-12-30); the fraction is the time of
// day and is read WITHOUT its sign, so -1.25 is 1899-12-29 06:00 and -0.25
// is 1899-12-30 06:00. Valid calendar years are 100 to 9999 (proleptic
// Gregorian calendar).
//
// Both conversions keep milliseconds, rounded to the nearest one.
#include "platform/automation/types.h"

constexpr DATE kMinOleDate = -657434.0;                 // 0100-01-01 00:00:00
constexpr DATE kMaxOleDate = 2958465.0 + 86399999.0 / 86400000.0;  // 9999-12-31 23:59:59.999

// FALSE for a DATE outside the valid range (or not a number). wDayOfWeek is
// filled (Sunday = 0).
INT VariantTimeToSystemTime(double vtime, SYSTEMTIME* lpSystemTime);
// FALSE for fields out of range (month 1-12, a day the month has, hour
// below 24, minute and second below 60, milliseconds below 1000, year
// 100-9999). wDayOfWeek is ignored.
INT SystemTimeToVariantTime(SYSTEMTIME* lpSystemTime, double* pvtime);
