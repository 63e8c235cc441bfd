// The characters names may not hold, by column.
#include <gtest/gtest.h>

#include <string>

#include "client/framework/field_validation/name_check.h"
#include "tests/client/support/thread_error.h"

namespace {

using qv::testing::TakeThreadErrorDescription;

constexpr HRESULT kBadName = 0x800413EC;  // 5100
const std::u16string kParameterMessage =
    u"If you are formatting a parameter name, please make sure it is surrounded by <<< and >>>.\n"
    u"A parameter name should not contain special characters, and should not be empty.";

// Column names match in any letter case, as ts_name shows, and BG_SUMMARY accepts a character that
// TS_NAME refuses. The expected message lists every character its column forbids, not the one
// found: the lone % in "50% done" brings back the whole set.
TEST(CheckNameTest, ForbiddenCharactersByColumn) {
  struct Case {
    const char16_t* column;
    const char16_t* value;
    const char16_t* message;  // null: accepted
  } cases[] = {
      {u"TS_NAME", u"50% done", u"The characters \\/:\"?'<>|*% are not allowed."},
      {u"ts_name", u"a|b", u"The characters \\/:\"?'<>|*% are not allowed."},
      {u"TS_NAME", u"plain name", nullptr},
      {u"BG_SUMMARY", u"50% done", nullptr},
      {u"CY_CYCLE", u"one, two", u"The characters \\^,\"* are not allowed."},
      {u"MS_NAME", u"#1", u"The characters \\^*#<> are not allowed."},
      {u"REL_NAME", u"a^b", u"The characters \\^* are not allowed."},
      {u"RSC_NAME", u"{x}", u"The characters \\/:\"?'<>|*%!{} are not allowed."},
      {u"LIB_NAME", u"a?b", u"The characters \\/*?\"<>| are not allowed."},
      {u"LIB_NAME", u"a^b", nullptr},
  };
  for (const Case& c : cases) {
    const HRESULT hr = CheckName(CBstr(c.column), CBstr(c.value));
    if (!c.message) {
      // The column is copied unit by unit into a narrow string for the failure output, which works
      // because these names are plain ASCII.
      EXPECT_EQ(hr, S_OK) << std::string(c.column, c.column + std::u16string_view(c.column).size());
      continue;
    }
    EXPECT_EQ(hr, kBadName);
    EXPECT_EQ(TakeThreadErrorDescription(), c.message);
  }
}

TEST(CheckNameTest, ParameterNames) {
  // An empty name, an escaped angle bracket in either letter case, a backtick, a tilde and a
  // control character all end in the same message.
  for (const char16_t* bad : {u"", u"a&LT;b", u"x&gt;", u"a`b", u"a~b", u"tab\x01"}) {
    EXPECT_EQ(CheckName(CBstr(u"TP_NAME"), CBstr(bad)), kBadName);
    EXPECT_EQ(TakeThreadErrorDescription(), kParameterMessage);
  }
  // Carriage return, line feed and tab are accepted although they are control characters too.
  EXPECT_EQ(CheckName(CBstr(u"TP_NAME"), CBstr(u"line\r\nnext\tcolumn")), S_OK);
  // 250 characters is the longest name accepted; one more gives the same code but a message of its
  // own.
  EXPECT_EQ(CheckName(CBstr(u"TP_NAME"), CBstr(std::u16string(250, u'p'))), S_OK);
  EXPECT_EQ(CheckName(CBstr(u"TP_NAME"), CBstr(std::u16string(251, u'p'))), kBadName);
  EXPECT_EQ(TakeThreadErrorDescription(), u"Parameter name is too long.");
}

}  // namespace
