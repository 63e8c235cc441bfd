#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/frec/file_rec.h"
#include "tests/shared/frec/text_of.h"

namespace qv::shared {
namespace {

template <typename Ch>
std::string Write(bool length_prefix, const std::vector<std::pair<std::string, std::string>>& items) {
  TQvFileRecT<Ch> rec(length_prefix);
  rec.OpenString({});
  rec.ClearAttrs();
  for (const auto& [name, value] : items) rec.AddAttr(TextOf<Ch>(name), TextOf<Ch>(value));
  rec.WriteRecord();
  return Utf8Of(rec.GetString());
}

template <typename Ch>
class RecordWriter : public ::testing::Test {};
using CharTypes = ::testing::Types<char, char16_t>;
TYPED_TEST_SUITE(RecordWriter, CharTypes);

TYPED_TEST(RecordWriter, LaysOutItemsAsTheReadersExpect) {
  struct Case {
    const char* what;
    bool length_prefix;
    std::vector<std::pair<std::string, std::string>> items;
    std::string text;
  };
  const std::string seventeen(17, 'q');
  const std::vector<Case> cases = {
      {"empty record", true, {}, "{\r\n}\r\n"},
      {"quoted values, prefix mode off", false, {{"a", "1"}, {"b", "x"}}, "{\r\na: \"1\",\r\nb: \"x\"\r\n}\r\n"},
      {"names are lower-cased", true, {{"NaMe", "v"}}, "{\r\nname: \"v\"\r\n}\r\n"},
      {"16 characters stay quoted", true, {{"v", std::string(16, 'q')}},
       "{\r\nv: \"" + std::string(16, 'q') + "\"\r\n}\r\n"},
      {"17 characters take a prefix", true, {{"v", seventeen}}, "{\r\nv: \\00000011\\" + seventeen + "\r\n}\r\n"},
      {"prefix digits are upper case", true, {{"v", std::string(26, 'z')}},
       "{\r\nv: \\0000001A\\" + std::string(26, 'z') + "\r\n}\r\n"},
      {"prefix mode off quotes long values", false, {{"v", seventeen}}, "{\r\nv: \"" + seventeen + "\"\r\n}\r\n"},
      {"backslash and quote escaped in values and names", true, {{"n\\\"m", "a\\b\"c"}},
       "{\r\nn\\\\\\\"m: \"a\\\\b\\\"c\"\r\n}\r\n"},
      {"a prefixed value is raw", true, {{"v", "0123456789\\\"abcdef"}},
       "{\r\nv: \\00000012\\0123456789\\\"abcdef\r\n}\r\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Write<TypeParam>(c.length_prefix, c.items), c.text) << c.what;
  }
}

TYPED_TEST(RecordWriter, WritingTwiceWithoutClearingRepeatsTheRecord) {
  TQvFileRecT<TypeParam> rec(true);
  rec.OpenString({});
  rec.AddAttr(TextOf<TypeParam>("a"), TextOf<TypeParam>("1"));
  rec.WriteRecord();
  rec.WriteRecord();
  EXPECT_EQ(Utf8Of(rec.GetString()), "{\r\na: \"1\"\r\n}\r\n{\r\na: \"1\"\r\n}\r\n");
}

// The length prefix counts characters of the build's own type: UTF-16
// units in the UTF-16 build, whole characters in the byte build.
TEST(RecordWriterCounts, PrefixCountsCharactersOfEachBuild) {
  struct Case {
    const char* what;
    std::string value;
    const char* byte_prefix;   // nullptr: quoted
    const char* wide_prefix;   // nullptr: quoted
  };
  const std::string ascii15(15, 'a');
  const std::string ascii16(16, 'a');
  const std::string clef = "\xF0\x9D\x84\x9E";  // U+1D11E, two UTF-16 units
  const std::string e_acute = "\xC3\xA9";      // U+00E9, two UTF-8 bytes
  const std::vector<Case> cases = {
      {"15 ASCII and one non-BMP character", ascii15 + clef, nullptr, "\\00000011\\"},
      {"16 ASCII and one non-BMP character", ascii16 + clef, "\\00000011\\", "\\00000012\\"},
      {"16 ASCII and one two-byte character", ascii16 + e_acute, "\\00000011\\", "\\00000011\\"},
      {"nine two-byte characters (18 bytes) stay quoted", std::string() + e_acute + e_acute + e_acute + e_acute + e_acute +
                                                     e_acute + e_acute + e_acute + e_acute,
       nullptr, nullptr},
      // Long values are counted in blocks of ASCII: a character of several
      // bytes inside or after a block counts once.
      {"a two-byte character between long ASCII runs", std::string(40, 'a') + e_acute + std::string(30, 'b'),
       "\\00000047\\", "\\00000047\\"},
      {"a non-BMP character early in a long value", std::string(5, 'a') + clef + std::string(60, 'c'), "\\00000042\\",
       "\\00000043\\"},
  };
  for (const Case& c : cases) {
    const std::string byte_text = Write<char>(true, {{"v", c.value}});
    const std::string wide_text = Write<char16_t>(true, {{"v", c.value}});
    const std::string quoted = "{\r\nv: \"" + c.value + "\"\r\n}\r\n";
    EXPECT_EQ(byte_text, c.byte_prefix ? "{\r\nv: " + std::string(c.byte_prefix) + c.value + "\r\n}\r\n" : quoted)
        << c.what;
    EXPECT_EQ(wide_text, c.wide_prefix ? "{\r\nv: " + std::string(c.wide_prefix) + c.value + "\r\n}\r\n" : quoted)
        << c.what;
  }
}

TEST(RecordEscape, EscapesOnlyBackslashAndQuote) {
  EXPECT_EQ(TQvRecord::EscapeText("a\\b\"c\xC3\xA9{}:,"), "a\\\\b\\\"c\xC3\xA9{}:,");
  EXPECT_EQ(TQvRecordW::EscapeText(u"\\\""), u"\\\\\\\"");
}

}  // namespace
}  // namespace qv::shared
