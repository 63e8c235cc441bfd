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
