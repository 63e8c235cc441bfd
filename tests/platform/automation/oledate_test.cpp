/*
 * Checks the conversion between OLE DATE values and SYSTEMTIME in both directions, with the
 * rounding and range rules at its edges. A DATE counts days from 1899-12-30, and its fraction
 * gives the time of day. Table rows go through VariantTimeToSystemTime and are compared as text
 * built by the two Text overloads, so a mismatch prints as a readable date. Rows marked as round
 * trips are then fed back through SystemTimeToVariantTime.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "platform/automation/oledate.h"

namespace {

struct Calendar {
  int year, month, day, hour, minute, second, ms, weekday;
};

std::string Text(const SYSTEMTIME& st) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d.%03d w%d", st.wYear, st.wMonth,
                st.wDay, st.wHour, st.wMinute, st.wSecond, st.wMilliseconds, st.wDayOfWeek);
  return buffer;
}
// Goes through a SYSTEMTIME so that both sides of a comparison share one format. SYSTEMTIME places
// the weekday between month and day, hence the changed order of the fields.
std::string Text(const Calendar& c) {
  SYSTEMTIME st{static_cast<WORD>(c.year), static_cast<WORD>(c.month), static_cast<WORD>(c.weekday),
                static_cast<WORD>(c.day), static_cast<WORD>(c.hour), static_cast<WORD>(c.minute),
                static_cast<WORD>(c.second), static_cast<WORD>(c.ms)};
  return Text(st);
}

TEST(OleDateTest, DatesToCalendarAndBack) {
  struct Case {
    DATE date;
    Calendar calendar;
    bool roundTrips;  // -0.25 and 0.25 name the same moment; 0.25 is the written form
  };
  // The sign applies to the whole days alone: -1.25 is one day back, to 1899-12-29, then a quarter
  // day forward, to 06:00. Days 60 and 61 are 28 February and 1 March because 1900 was not a leap
  // year.
  const std::vector<Case> cases = {
      {0.0, {1899, 12, 30, 0, 0, 0, 0, 6}, true},
      {1.0, {1899, 12, 31, 0, 0, 0, 0, 0}, true},
      {2.5, {1900, 1, 1, 12, 0, 0, 0, 1}, true},
      {-1.0, {1899, 12, 29, 0, 0, 0, 0, 5}, true},
      {-1.25, {1899, 12, 29, 6, 0, 0, 0, 5}, true},
      {-0.25, {1899, 12, 30, 6, 0, 0, 0, 6}, false},
      {0.25, {1899, 12, 30, 6, 0, 0, 0, 6}, true},
      {-2.75, {1899, 12, 28, 18, 0, 0, 0, 4}, true},
      {60.0, {1900, 2, 28, 0, 0, 0, 0, 3}, true},
      {61.0, {1900, 3, 1, 0, 0, 0, 0, 4}, true},
      {36585.0, {2000, 2, 29, 0, 0, 0, 0, 2}, true},
      {42065.0 + (7 * 3600 + 5 * 60 + 9) / 86400.0, {2015, 3, 2, 7, 5, 9, 0, 1}, true},
      {1.5 / 86400.0, {1899, 12, 30, 0, 0, 1, 500, 6}, true},
      {-657434.0, {100, 1, 1, 0, 0, 0, 0, 5}, true},
      {-657434.5, {100, 1, 1, 12, 0, 0, 0, 5}, true},
      {2958465.0, {9999, 12, 31, 0, 0, 0, 0, 5}, true},
      {2958465.0 + 86399999 / 86400000.0, {9999, 12, 31, 23, 59, 59, 999, 5}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.date);
    SYSTEMTIME st{};
    ASSERT_TRUE(VariantTimeToSystemTime(c.date, &st));
    EXPECT_EQ(Text(st), Text(c.calendar));
    if (c.roundTrips) {
      // Starts far outside the DATE range, so a call that reports success without writing its
      // output fails the comparison.
      DATE back = -1e9;
      ASSERT_TRUE(SystemTimeToVariantTime(&st, &back));
      EXPECT_NEAR(back, c.date, 1e-9);
    }
  }
}

// A time that rounds up to midnight is midnight of the following calendar
// day, also before the epoch, where the whole part counts backwards but the
// fraction still counts forwards within its day.
TEST(OleDateTest, RoundingToTheMillisecondCarriesIntoTheNextDay) {
  constexpr DATE kLate = 1.0 - 1e-9;  // 0.0864 ms before midnight
  // For example, -1.0 - kLate has the whole part -1, which is 12-29, and a fraction just short of
  // one, so the carry leads forward to 12-30 and not back to 12-28.
  const struct {
    DATE date;
    const char* text;
  } cases[] = {
      {kLate, "1899-12-31 00:00:00.000 w0"},
      {-1.0 - kLate, "1899-12-30 00:00:00.000 w6"},  // late on 12-29
      {-kLate, "1899-12-31 00:00:00.000 w0"},        // late on 12-30
      {-2.0 - kLate, "1899-12-29 00:00:00.000 w5"},
      {-657434.0 - kLate, "0100-01-02 00:00:00.000 w6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    SYSTEMTIME st{};
    ASSERT_TRUE(VariantTimeToSystemTime(c.date, &st));
    EXPECT_EQ(Text(st), c.text);
  }
}

TEST(OleDateTest, OutOfRangeIsRefused) {
  SYSTEMTIME st{};
  // The first two values lie one day beyond either end of the calendar, whose limits are -657434
  // (0100-01-01) and 2958465 (9999-12-31).
  for (DATE d : {-657435.0, 2958466.0, std::nan(""), 1e300}) {
    SCOPED_TRACE(d);
    EXPECT_FALSE(VariantTimeToSystemTime(d, &st));
  }
  const Calendar refused[] = {
      {2015, 13, 1, 0, 0, 0, 0, 0},  {2015, 0, 1, 0, 0, 0, 0, 0},   {2015, 3, 0, 0, 0, 0, 0, 0},
      {1900, 2, 29, 0, 0, 0, 0, 0},  {2015, 4, 31, 0, 0, 0, 0, 0},  {2015, 3, 2, 24, 0, 0, 0, 0},
      {2015, 3, 2, 0, 60, 0, 0, 0},  {2015, 3, 2, 0, 0, 60, 0, 0},  {2015, 3, 2, 0, 0, 0, 1000, 0},
      {99, 12, 31, 0, 0, 0, 0, 0},   {10000, 1, 1, 0, 0, 0, 0, 0},
  };
  for (const Calendar& c : refused) {
    SCOPED_TRACE(Text(c));
    SYSTEMTIME in{static_cast<WORD>(c.year), static_cast<WORD>(c.month), 0, static_cast<WORD>(c.day),
                  static_cast<WORD>(c.hour), static_cast<WORD>(c.minute), static_cast<WORD>(c.second),
                  static_cast<WORD>(c.ms)};
    // A marker value: a refused conversion must leave the output untouched.
    DATE out = 123;
    EXPECT_FALSE(SystemTimeToVariantTime(&in, &out));
    EXPECT_EQ(out, 123);
  }
}

}  // namespace
