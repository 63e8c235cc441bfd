#pragma once
// The automation DATE: days since 1899-12-30 00:00 as a double. The whole
// part counts days (negative before 1899-12-30); the fraction is the time of
// day and is read WITHOUT its sign, so -1.25 is 1899-12-29 06:00 and -0.25
// is 1899-12-30 06:00. Valid calendar years are 100 to 9999 (proleptic
// Gregorian calendar).
//
// Both conversions keep milliseconds, rounded to the nearest one.
#include "platform/automation/types.h"

// Valid DATEs lie strictly between these two: -657434.5 is 0100-01-01 12:00
// and 2958465.5 is 9999-12-31 12:00.
constexpr DATE kOleDateLowerLimit = -657435.0;
constexpr DATE kOleDateUpperLimit = 2958466.0;

// FALSE for a DATE outside the valid range (or not a number). wDayOfWeek is
// filled (Sunday = 0).
INT VariantTimeToSystemTime(double vtime, SYSTEMTIME* lpSystemTime);
// FALSE for fields out of range (month 1-12, a day the month has, hour
// below 24, minute and second below 60, milliseconds below 1000, year
// 100-9999). wDayOfWeek is ignored.
INT SystemTimeToVariantTime(SYSTEMTIME* lpSystemTime, double* pvtime);
