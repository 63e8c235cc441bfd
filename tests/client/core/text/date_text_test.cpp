/*
 * Checks the conversions between date texts and OLE dates, in which one day is 1 and the time of
 * day is the fraction. ParseDateTimeText answers 0 for a text that is no date, while VariantToDate
 * throws ComError for a VARIANT it cannot convert.
 */
#include "client/core/text/date_text.h"

#include <gtest/gtest.h>

#include "platform/automation/bstr.h"
#include "platform/automation/oledate.h"
#include "platform/errors/com_error.h"

namespace {

// Takes the expected dates from the platform's own conversion. If that fails, the EXPECT reports
// it and the date stays 0.
DATE MakeDate(WORD y, WORD mo, WORD d, WORD h = 0, WORD mi = 0, WORD s = 0) {
  SYSTEMTIME st{};
  st.wYear = y;
  st.wMonth = mo;
  st.wDay = d;
  st.wHour = h;
  st.wMinute = mi;
  st.wSecond = s;
  DATE date = 0;
  EXPECT_TRUE(SystemTimeToVariantTime(&st, &date));
  return date;
}

TEST(DateText, Formats) {
  EXPECT_EQ(DateToDateText(MakeDate(2015, 3, 2)).View(), u"2015-03-02");
  EXPECT_EQ(DateToTimeText(MakeDate(2015, 3, 2, 7, 5, 9)).View(), u"07:05:09");
  // Month and day are padded with zeros, the year is not.
  EXPECT_EQ(DateToDateText(MakeDate(999, 1, 1)).View(), u"999-01-01");
}

TEST(DateText, ParsesServerTexts) {
  struct Case {
    const char16_t* text;
    DATE expected;
  } cases[] = {
      {u"2015-03-02 07:05:09", MakeDate(2015, 3, 2, 7, 5, 9)},
      {u"2015-3-2", MakeDate(2015, 3, 2)},
      {u"2015-03-02   7:05", MakeDate(2015, 3, 2, 7, 5)},
      {u"2015-03-027:05:09", MakeDate(2015, 3, 27)},  // the day takes every digit
      {u"", 0},
      {nullptr, 0},
      {u"2015", 0},           // month 0: no date
      {u"2015-13-01", 0},
      {u"garbage", 0},
  };
  // Zero is also a valid OLE date, 30 December 1899, so a caller cannot tell that day from a text
  // that failed to parse.
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(ParseDateTimeText(c.text), c.expected) << (c.text ? "text" : "null");
}

TEST(DateText, VariantToDate) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"2015-03-02 07:05:09");
  EXPECT_DOUBLE_EQ(VariantToDate(v), MakeDate(2015, 3, 2));  // the time is dropped
  VariantClear(&v);

  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"07:05:09");
  // A time alone gives its share of a day: 07:05:09 is 25509 of 86400 seconds, about 0.295.
  EXPECT_NEAR(VariantToDate(v), (7 * 3600 + 5 * 60 + 9) / 86400.0, 1e-9);
  VariantClear(&v);

  v.vt = VT_R8;
  v.dblVal = 42.25;
  // A number keeps its fraction; it is the text with a date above that loses its time.
  EXPECT_DOUBLE_EQ(VariantToDate(v), 42.25);

  v.vt = VT_I4;
  v.lVal = 3;
  EXPECT_DOUBLE_EQ(VariantToDate(v), 3.0);

  v.vt = VT_NULL;
  EXPECT_THROW(VariantToDate(v), qv::ComError);
}

}  // namespace
