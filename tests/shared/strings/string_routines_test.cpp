/*
 * Table tests for small text, date and colour helpers. The rows concentrate on edges: the zero
 * date, empty and null texts, delimiters of the wrong length, and colour steps that leave the
 * range of a component.
 */
#include <gtest/gtest.h>

#include <climits>
#include <vector>

#include "platform/automation/oledate.h"
#include "shared/text/color.h"
#include "shared/text/string_routines.h"

namespace qv::shared {
namespace {

// Builds an automation date from calendar parts. A combination that cannot be converted fails the
// test here instead of passing on as a zero date.
DATE Date(int y, int m, int d, int h = 0, int mi = 0, int s = 0) {
  SYSTEMTIME t{};
  t.wYear = static_cast<WORD>(y);
  t.wMonth = static_cast<WORD>(m);
  t.wDay = static_cast<WORD>(d);
  t.wHour = static_cast<WORD>(h);
  t.wMinute = static_cast<WORD>(mi);
  t.wSecond = static_cast<WORD>(s);
  DATE out = 0;
  EXPECT_TRUE(SystemTimeToVariantTime(&t, &out));
  return out;
}

TEST(DateText, MonthDayYearAndTime) {
  struct Case {
    DATE date;
    const char* mdy;
    const char* hms;
  };
  // The year 1925 is shown as 2025, while 1930 and 1899 stay as they are. Date 0.0 is 30 December
  // 1899 and stands for no date, so its text is empty although its time still prints; the next
  // day, 1.0, prints normally.
  const Case cases[] = {
      {Date(1925, 3, 5, 7, 8, 9), "3/5/2025", "07:08:09"},
      {Date(1899, 12, 31), "12/31/1899", "00:00:00"},
      {Date(1930, 11, 12, 23, 59, 59), "11/12/1930", "23:59:59"},
      {Date(2024, 1, 2, 13, 0, 1), "1/2/2024", "13:00:01"},
      {0.0, "", "00:00:00"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DateToMDY(c.date), c.mdy) << c.date;
    EXPECT_EQ(TimeToHMS(c.date), c.hms) << c.date;
  }
  // Far beyond the last date the automation format can express, so the text is empty.
  EXPECT_EQ(DateToMDY(1e9), "");
}

TEST(BlankText, OnlyTabsLineBreaksAndBlanks) {
  EXPECT_TRUE(IsBlank(""));
  EXPECT_TRUE(IsBlank(" \t\r\n"));
  // IsBlank accepts fewer characters than IsSpaceChar: a vertical tab is a space character but
  // does not count as blank.
  EXPECT_FALSE(IsBlank(" \v"));
  EXPECT_FALSE(IsBlank(" x "));
  EXPECT_TRUE(IsBlank(u"\t "));
  EXPECT_TRUE(IsSpaceChar('\v'));
  EXPECT_FALSE(IsSpaceChar('\0'));
  EXPECT_TRUE(IsSpaceChar(u'\f'));
}

TEST(SplitString, PiecesBetweenOneCharacterDelimiters) {
  struct Case {
    const char* text;
    const char* delimiter;
    std::vector<std::string> pieces;
  };
  // An empty text still gives one empty piece. A delimiter that is not exactly one character gives
  // no pieces at all, not even the whole text.
  const Case cases[] = {
      {"a,b,c", ",", {"a", "b", "c"}},
      {"a,b,", ",", {"a", "b", ""}},
      {"abc", ",", {"abc"}},
      {"", ",", {""}},
      {"a,,b", ",", {"a", "", "b"}},
      {"a::b", "::", {}},
      {"a", "", {}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> list = {"stale"};
    SplitString(c.text, c.delimiter, list);
    EXPECT_EQ(list, c.pieces) << c.text << " / " << c.delimiter;
  }
}

TEST(SmallRoutines, NullTextsAndColours) {
  EXPECT_EQ(PCharToStr(static_cast<const char*>(nullptr)), "");
  EXPECT_EQ(PCharToStr("x"), "x");
  EXPECT_EQ(PCharToStr(static_cast<const char16_t*>(nullptr)), u"");
  EXPECT_EQ(MinInt(-3, 2), -3);
  EXPECT_STREQ(BoolToYN(true), "Y");
  EXPECT_STREQ(BoolToYN(false), "N");
  struct Case {
    std::uint32_t color;
    int step;
    std::uint32_t expected;
  };
  // The step is added to each of the three components separately and clamped to 0 to 255. With
  // 0x102030 and -32, 0x10 and 0x20 drop to 0 and 0x30 becomes 0x10. The top byte is discarded, as
  // 0x80000005 shows.
  const Case cases[] = {
      {0x102030, 32, 0x304050}, {0xF0F0F0, 32, 0xFFFFFF}, {0x102030, -32, 0x000010}, {0x80000005, 0, 0x000005},
      // Steps far outside a component's range saturate instead of overflowing.
      {0x102030, INT_MAX, 0xFFFFFF}, {0x102030, INT_MIN, 0x000000}};
  for (const Case& c : cases) EXPECT_EQ(AdjustColorBrightness(c.color, c.step), c.expected) << c.color;
}

}  // namespace
}  // namespace qv::shared
