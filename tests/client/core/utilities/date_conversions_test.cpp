/*
 * Covers the conversions between OLE dates, calendar parts, locale text and the server's "y-m-d
 * h:m:s" text, and the counting of days. DateOf builds the expected values, and Variant holds
 * inputs and results. Locale text follows the user locale, which some tests replace for their own
 * scope with ScopedUserLocale. Outputs are often filled with a marker first, so that a failure
 * test can show that nothing was written.
 */
#include "client/core/values/date_conversions.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "platform/automation/bstr.h"
#include "platform/automation/locale.h"
#include "platform/automation/oledate.h"
#include "platform/system/local_time.h"
#include "tests/client/support/thread_error.h"

namespace {

DATE DateOf(WORD year, WORD month, WORD day, WORD hour = 0, WORD minute = 0, WORD second = 0) {
  SYSTEMTIME st{};
  st.wYear = year;
  st.wMonth = month;
  st.wDay = day;
  st.wHour = hour;
  st.wMinute = minute;
  st.wSecond = second;
  DATE date = 0;
  // A wrong test date fails here and comes back as 0, which is itself a valid DATE, 30 December
  // 1899, so look at this failure first.
  EXPECT_TRUE(SystemTimeToVariantTime(&st, &date));
  return date;
}

// Owns its variant and clears it at the end. Build it in place, as the tables below do: a
// member-wise copy would share the BSTR and free it twice.
struct Variant {
  VARIANT v;
  Variant() { VariantInit(&v); }
  explicit Variant(DATE date) : Variant() {
    v.vt = VT_DATE;
    v.date = date;
  }
  explicit Variant(const char16_t* text) : Variant() {
    v.vt = VT_BSTR;
    v.bstrVal = SysAllocString(text);
  }
  ~Variant() { VariantClear(&v); }
};

struct Parts {
  // No real date has a part of -1, so a Parts that still equals Parts{} was never written to.
  LONG day = -1, month = -1, year = -1, hour = -1, minute = -1, second = -1;
  bool operator==(const Parts&) const = default;
};

HRESULT PartsOf(const VARIANT& value, Parts& p) {
  return VariantToDateParts(value, &p.day, &p.month, &p.year, &p.hour, &p.minute, &p.second);
}

TEST(VariantToDateParts, ReadsDatesAndShortYears) {
  struct Case {
    const char* name;
    Variant value;
    Parts parts;
  };
  // Short years split at 50: 49 gives 2049, 50 gives 1950 and 0 gives 2000. The year must also be
  // found when the time stands first, and 1900 and 2100 themselves still belong to the range.
  Case cases[] = {
      {"date value", Variant(DateOf(2003, 1, 2, 4, 5, 6)), {2, 1, 2003, 4, 5, 6}},
      {"text with time", Variant(u"01/02/2003 04:05:06"), {2, 1, 2003, 4, 5, 6}},
      {"year 49", Variant(u"1/2/49"), {2, 1, 2049, 0, 0, 0}},
      {"year 50", Variant(u"1/2/50"), {2, 1, 1950, 0, 0, 0}},
      {"year 0", Variant(u"1/2/0"), {2, 1, 2000, 0, 0, 0}},
      {"year 49 after the time", Variant(u"10:30 1/2/49"), {2, 1, 2049, 10, 30, 0}},
      {"edges of the range", Variant(DateOf(2100, 12, 31)), {31, 12, 2100, 0, 0, 0}},
      {"first year", Variant(DateOf(1900, 1, 1)), {1, 1, 1900, 0, 0, 0}},
  };
  for (Case& c : cases) {
    Parts p;
    EXPECT_EQ(PartsOf(c.value.v, p), S_OK) << c.name;
    EXPECT_EQ(p, c.parts) << c.name;
  }
}

TEST(VariantToDateParts, ShortYearFollowsTheLocaleOrder) {
  qv::TextLocale dayFirst;
  dayFirst.shortDateFormat = u"dd.MM.yyyy";
  qv::ScopedUserLocale use(dayFirst);
  // With the day first this is 2 January; read month first it would be 1 February.
  Variant text(u"2.1.49");
  Parts p;
  ASSERT_EQ(PartsOf(text.v, p), S_OK);
  EXPECT_EQ(p, (Parts{2, 1, 2049, 0, 0, 0}));
}

TEST(VariantToDateParts, Failures) {
  struct Case {
    const char* name;
    Variant value;
    HRESULT hr;
    std::u16string message;
  };
  Case cases[] = {
      {"year 2101", Variant(DateOf(2101, 1, 1)), static_cast<HRESULT>(0x800413EC),
       u"The year must be in the range : 1900 - 2100 ."},
      {"year 1899", Variant(DateOf(1899, 12, 31)), static_cast<HRESULT>(0x800413EC),
       u"The year must be in the range : 1900 - 2100 ."},
      {"no date", Variant(u"not a date"), static_cast<HRESULT>(0x80040519), u"Invalid date field value."},
      {"month 13", Variant(u"13/45/2000"), static_cast<HRESULT>(0x80040519), u"Invalid date field value."},
  };
  for (Case& c : cases) {
    Parts p;
    EXPECT_EQ(PartsOf(c.value.v, p), c.hr) << c.name;
    EXPECT_EQ(qv::testing::TakeThreadErrorDescription(), c.message) << c.name;
    EXPECT_EQ(p, Parts{}) << c.name << ": nothing is written";
  }
}

TEST(TextToDateVariant, ReadsLocaleTextThenTheFallbackForms) {
  // The words after the date keep the locale reading from accepting the last three texts, so they
  // reach the fallback forms. There 103 becomes 103 + 1900 = 2003, and 95 becomes 1995.
  struct Case {
    const char16_t* text;
    DATE expected;
  } cases[] = {
      {u"01/02/2003", DateOf(2003, 1, 2)},
      {u"2003/01/02 and more", DateOf(2003, 1, 2)},  // y/m/d keeps the year
      {u"103.1.2 and more", DateOf(2003, 1, 2)},     // y.m.d below 1000 gains 1900
      {u"1\\2\\95 and more", DateOf(1995, 1, 2)},    // m\d\y
  };
  for (const Case& c : cases) {
    Variant out;
    const VARIANT result = TextToDateVariant(c.text, &out.v);
    EXPECT_EQ(result.vt, VT_DATE);
    EXPECT_EQ(result.date, c.expected);
    EXPECT_EQ(out.v.vt, VT_DATE);
    EXPECT_EQ(out.v.date, c.expected);
  }
}

TEST(TextToDateVariant, NoDateLeavesTheOutVariantAlone) {
  // The last text has the y/m/d form, but month 13 and day 40 make no date.
  for (const char16_t* text : {u"", u"no date", u"2003/13/40 x"}) {
    Variant out(u"before");
    const VARIANT result = TextToDateVariant(text, &out.v);
    EXPECT_EQ(result.vt, VT_EMPTY);
    ASSERT_EQ(out.v.vt, VT_BSTR);
    EXPECT_EQ(qv::BstrView(out.v.bstrVal), u"before");
  }
}

TEST(ServerDateToLocaleText, WritesDateAndTimeInTheUserLocale) {
  // Result 0 means a text was written, 1 that the date cannot be represented. Text that does not
  // match the form gives the start of 1970, not a failure. In 2003-13-1 24:0:0, month 13 becomes
  // January 2004 and hour 24 moves the 1st to the 2nd.
  struct Case {
    const char16_t* server;
    LONG result;
    std::u16string text;
  } cases[] = {
      {u"2003-1-2 4:5:6", 0, u"01/02/2003 04:05:06"},
      {u"2003-1-2 0:0:0", 0, u"01/02/2003 00:00:00"},
      {u"2003-1-2 4:5", 0, u"01/01/1970 00:00:00"},  // seconds missing
      {u"garbage", 0, u"01/01/1970 00:00:00"},
      {u"2003-13-1 24:0:0", 0, u"01/02/2004 00:00:00"},  // carries over
      {u"10000-1-1 0:0:0", 1, u""},                      // no calendar date
  };
  for (const Case& c : cases) {
    CBstr out(u"old");
    EXPECT_EQ(ServerDateToLocaleText(c.server, out, 9), c.result);
    EXPECT_EQ(out.Str(), c.text);
  }
}

TEST(ServerDateToLocaleText, EmptyTextAndOtherLocales) {
  CBstr out(u"kept");
  // Empty text returns the caller's last argument, 7 here, and leaves the out text alone.
  EXPECT_EQ(ServerDateToLocaleText(u"", out, 7), 7);
  EXPECT_EQ(out.Str(), u"kept");

  qv::TextLocale german;
  german.shortDateFormat = u"dd.MM.yyyy";
  qv::ScopedUserLocale use(german);
  // Copied into a string, since a later setlocale call may overwrite the buffer it returns.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  EXPECT_EQ(ServerDateToLocaleText(u"2003-1-2 4:5:6", out, 0), 0);
  EXPECT_EQ(out.Str(), u"02.01.2003 04:05:06");
  EXPECT_EQ(std::setlocale(LC_ALL, nullptr), before) << "the process's C locale is never changed";
}

TEST(TextToDateVariantLenient, DateOrTheServerTextItself) {
  Variant out;
  EXPECT_EQ(TextToDateVariantLenient(u"2003-1-2 4:5:6", &out.v, 5), 0);
  ASSERT_EQ(out.v.vt, VT_DATE);
  EXPECT_EQ(out.v.date, DateOf(2003, 1, 2, 4, 5, 6));

  // Year 10000 lies past the last OLE date, so the text itself is stored, replacing the date the
  // variant held.
  EXPECT_EQ(TextToDateVariantLenient(u"10000-1-1 0:0:0", &out.v, 5), 1);
  ASSERT_EQ(out.v.vt, VT_BSTR);
  EXPECT_EQ(qv::BstrView(out.v.bstrVal), u"10000-1-1 0:0:0");
}

TEST(DaysBetweenDates, WholeDaysTowardZero) {
  // The year from here to 28 February 2021 contains 29 February 2020, hence 366 days in the table.
  const DATE start = DateOf(2020, 2, 28, 6);
  struct Case {
    DATE a;
    // The count is b minus a with the fraction cut off, so -1.5 days gives -1, not -2.
    DATE b;
    LONG days;
  } cases[] = {
      {start, start + 1.5, 1},   // 36 hours
      {start + 1.5, start, -1},  // reversed
      {start, start + 0.99, 0},
      {start, DateOf(2021, 2, 28, 6), 366},  // across a leap day
      {start, start, 0},
  };
  for (const Case& c : cases) {
    LONG days = 99;
    EXPECT_EQ(DaysBetweenDates(c.a, c.b, &days), S_OK);
    EXPECT_EQ(days, c.days);
  }
}

TEST(DaysBetweenDates, InvalidDatesFailInsteadOfAnsweringANumber) {
  LONG days = 99;
  EXPECT_EQ(DaysBetweenDates(kOleDateUpperLimit + 10, 0, &days), E_INVALIDARG);
  EXPECT_EQ(DaysBetweenDates(0, kOleDateLowerLimit - 10, &days), E_INVALIDARG);
  EXPECT_EQ(DaysSinceDate(kOleDateUpperLimit + 10, &days), E_INVALIDARG);
  EXPECT_EQ(days, 99);
}

TEST(DaysSinceDate, CountsToTheLocalTimeNow) {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  DATE today = 0;
  ASSERT_TRUE(SystemTimeToVariantTime(&now, &today));
  LONG days = 0;
  // The quarter day keeps the count off a whole-day edge while the clock moves on between the two
  // readings.
  EXPECT_EQ(DaysSinceDate(today - 10.25, &days), S_OK);
  EXPECT_EQ(days, 10);
}

TEST(DateAndTimeNames, Modes) {
  const DATE date = DateOf(2003, 1, 2, 4, 5, 6);
  // The numbers are not padded with zeros. Mode 1 uses hyphens and drops the year; mode 2 gives
  // two empty texts yet still returns true.
  struct Case {
    LONG mode;
    std::u16string time;
    std::u16string date;
  } cases[] = {
      {0, u"4:5:6", u"1/2/2003"},
      {1, u"4-5-6", u"1-2"},
      {2, u"", u""},
  };
  for (const Case& c : cases) {
    BSTR time = nullptr;
    BSTR day = nullptr;
    EXPECT_TRUE(Global::DateAndTimeNames(date, &time, &day, c.mode));
    EXPECT_EQ(qv::BstrView(time), c.time);
    EXPECT_EQ(qv::BstrView(day), c.date);
    EXPECT_NE(time, nullptr) << "a new text even when empty";
    SysFreeString(time);
    SysFreeString(day);
  }
  BSTR time = nullptr;
  BSTR day = nullptr;
  EXPECT_FALSE(Global::DateAndTimeNames(kOleDateUpperLimit + 1, &time, &day, 0));
  EXPECT_EQ(time, nullptr);
  EXPECT_EQ(day, nullptr);
}

}  // namespace
