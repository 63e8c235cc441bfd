#include "platform/text/utf.h"

#include <gtest/gtest.h>

namespace qv::text {
namespace {

TEST(Utf, RoundTripsEveryPlane) {
  const std::u16string wide = u"a\u00e9\u20ac\U0001F600z";
  const std::string narrow = Utf16ToUtf8(wide);
  EXPECT_EQ(narrow, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
  EXPECT_EQ(Utf8ToUtf16(narrow), wide);
  EXPECT_EQ(wide.size(), 6u);  // the emoji counts two UTF-16 units
}

TEST(Utf, MalformedInputBecomesReplacementCharacters) {
  struct Case {
    const char* bytes;
    std::u16string expected;
  } cases[] = {
      {"\xC0\x80", u"\uFFFD\uFFFD"},       // overlong NUL
      {"\xED\xA0\x80", u"\uFFFD"},         // encoded surrogate
      {"\xE2\x82", u"\uFFFD"},             // truncated at the end
      {"\xE2\x82x", u"\uFFFDx"},           // truncated before ASCII
      {"\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf8ToUtf16(c.bytes), c.expected) << c.bytes;
    EXPECT_FALSE(IsValidUtf8(c.bytes));
  }
  EXPECT_TRUE(IsValidUtf8("plain \xC3\xA9"));
}

// ASCII runs are taken in bulk: what comes before, between and after them
// must still be converted one sequence at a time.
TEST(Utf, AsciiRunsBesideOtherSequences) {
  struct Case {
    std::u16string wide;
    std::string narrow;
  } cases[] = {
      {u"", ""},
      {u"Content-Length: 104", "Content-Length: 104"},
      {u"\u00e9abc", "\xC3\xA9" "abc"},
      {u"abc\u00e9", "abc\xC3\xA9"},
      {u"ab\u20acc\U0001F600d", "ab\xE2\x82\xAC" "c\xF0\x9F\x98\x80" "d"},
      {u"\U0001F600\U0001F600", "\xF0\x9F\x98\x80\xF0\x9F\x98\x80"},
      {u"x\u007f\u0080y", "x\x7F\xC2\x80y"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Utf16ToUtf8(c.wide), c.narrow) << c.narrow;
    EXPECT_EQ(Utf8ToUtf16(c.narrow), c.wide) << c.narrow;
  }
  // Malformed bytes between ASCII runs, and a lone surrogate after one.
  EXPECT_EQ(Utf8ToUtf16("ab\xFF" "cd\xE2\x82"), u"ab\uFFFDcd\uFFFD");
  EXPECT_EQ(Utf16ToUtf8(std::u16string{u'a', u'b', char16_t(0xDC00)}), "ab\xEF\xBF\xBD");
}

TEST(Utf, LoneSurrogateBecomesReplacementCharacter) {
  const std::u16string lone = {u'a', char16_t(0xD800), u'b'};
  EXPECT_EQ(Utf16ToUtf8(lone), "a\xEF\xBF\xBD" "b");
}

TEST(Utf, SequenceLengthFromLeadByte) {
  EXPECT_EQ(Utf8SequenceLength('a'), 1u);
  EXPECT_EQ(Utf8SequenceLength(0xC3), 2u);
  EXPECT_EQ(Utf8SequenceLength(0xE2), 3u);
  EXPECT_EQ(Utf8SequenceLength(0xF0), 4u);
  EXPECT_EQ(Utf8SequenceLength(0x80), 1u);  // a continuation byte stands alone
}

}  // namespace
}  // namespace qv::text
