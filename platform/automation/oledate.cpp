/*
 * Converts between a DATE and calendar fields by way of a whole day number and the milliseconds
 * within that day. The two calendar helpers count days from 1970-01-01, and kEpochDay shifts them
 * to and from the DATE epoch. Both conversions write their output only after every check has
 * passed, so a FALSE return leaves it untouched.
 */
#include "platform/automation/oledate.h"

#include <cmath>
#include <cstdint>

namespace {

constexpr std::int64_t kMsPerDay = 86400000;

// Days from 1970-01-01 to a date of the proleptic Gregorian calendar.
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // The year is taken to start in March, which puts the leap day last: 1970-01-01 becomes month 10
  // (from 0) of 1969, so doy is 306.
  y -= m <= 2;
  // Subtracting 399 makes the division floor for negative years, so yoe stays within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

constexpr void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Leap days are taken out before dividing by 365: for doe 146096, the last day of an era,
  // (146096 - 100 + 4 - 1) / 365 gives 399, where a plain division would give 400.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

constexpr std::int64_t kEpochDay = DaysFromCivil(1899, 12, 30);
static_assert(DaysFromCivil(100, 1, 1) - kEpochDay == -657434);
static_assert(DaysFromCivil(9999, 12, 31) - kEpochDay == 2958465);

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(unsigned y, unsigned m) {
  static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

}  // namespace

INT VariantTimeToSystemTime(double vtime, SYSTEMTIME* lpSystemTime) {
  // The negated form also rejects NaN, for which both comparisons are false.
  if (!lpSystemTime || !(vtime > kOleDateLowerLimit && vtime < kOleDateUpperLimit)) return FALSE;
  double whole = std::trunc(vtime);
  std::int64_t day = static_cast<std::int64_t>(whole);
  std::int64_t ms = std::llround(std::fabs(vtime - whole) * kMsPerDay);
  if (ms >= kMsPerDay) {
    // The time rounded up to the next midnight, which is the following
    // calendar day on either side of the epoch: before it the whole part
    // counts backwards but the fraction still counts forwards within the day.
    ms -= kMsPerDay;
    day += 1;
  }
  std::int64_t year;
  unsigned month, mday;
  CivilFromDays(day + kEpochDay, year, month, mday);
  // Rounding can still leave the range: 2958465.999999999 rounds up to midnight of 10000-01-01.
  if (year < 100 || year > 9999) return FALSE;
  SYSTEMTIME st{};
  st.wYear = static_cast<WORD>(year);
  st.wMonth = static_cast<WORD>(month);
  st.wDay = static_cast<WORD>(mday);
  // 1899-12-30 was a Saturday.
  st.wDayOfWeek = static_cast<WORD>(((day % 7) + 7 + 6) % 7);
  st.wHour = static_cast<WORD>(ms / 3600000);
  st.wMinute = static_cast<WORD>(ms / 60000 % 60);
  st.wSecond = static_cast<WORD>(ms / 1000 % 60);
  st.wMilliseconds = static_cast<WORD>(ms % 1000);
  *lpSystemTime = st;
  return TRUE;
}

INT SystemTimeToVariantTime(SYSTEMTIME* lpSystemTime, double* pvtime) {
  if (!lpSystemTime || !pvtime) return FALSE;
  const SYSTEMTIME& st = *lpSystemTime;
  // The month is checked before DaysInMonth runs, which indexes its table with month - 1.
  if (st.wYear < 100 || st.wYear > 9999 || st.wMonth < 1 || st.wMonth > 12 || st.wDay < 1 ||
      st.wDay > DaysInMonth(st.wYear, st.wMonth) || st.wHour > 23 || st.wMinute > 59 ||
      st.wSecond > 59 || st.wMilliseconds > 999) {
    return FALSE;
  }
  const std::int64_t day = DaysFromCivil(st.wYear, st.wMonth, st.wDay) - kEpochDay;
  const std::int64_t ms = ((std::int64_t{st.wHour} * 60 + st.wMinute) * 60 + st.wSecond) * 1000 +
                          st.wMilliseconds;
  // Before the epoch the fraction is subtracted: 1899-12-29 06:00 has day -1 and fraction 0.25,
  // giving -1.25.
  const double fraction = static_cast<double>(ms) / kMsPerDay;
  *pvtime = day >= 0 ? static_cast<double>(day) + fraction : static_cast<double>(day) - fraction;
  return TRUE;
}
