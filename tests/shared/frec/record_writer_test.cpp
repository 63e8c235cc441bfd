#include <gtest/gtest.h>

#include <cstdio>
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

// The escape rule a character at a time, to hold the writer's word-wise
// copy against.
template <typename Ch>
std::basic_string<Ch> EscapedOneByOne(const std::basic_string<Ch>& text) {
  std::basic_string<Ch> out;
  for (const Ch c : text) {
    if (c == Ch('\\') || c == Ch('"')) out.push_back(Ch('\\'));
    out.push_back(c);
  }
  return out;
}

// Texts of every length up to a few words, with a backslash or a quote at
// every place (and one at the end as well), so that escapes fall at each
// lane of a word and inside the last, partial word.
TYPED_TEST(RecordWriter, EscapesAtEveryPlaceOfTextsOfAnyLength) {
  using Text = std::basic_string<TypeParam>;
  for (std::size_t length = 0; length <= 40; ++length) {
    for (std::size_t at = 0; at <= length; ++at) {
      for (const TypeParam special : {TypeParam('\\'), TypeParam('"')}) {
        Text text;
        for (std::size_t i = 0; i < length; ++i) text.push_back(TypeParam('a' + i % 26));
        if (at < length) text[at] = special;
        const Text twice = text + TypeParam('"');
        for (const Text& t : {text, twice}) {
          const Text escaped = EscapedOneByOne(t);
          ASSERT_EQ(TQvRecordT<TypeParam>::EscapeText(t), escaped) << length << " " << at;
          TQvFileRecT<TypeParam> rec(false);
          rec.OpenString({});
          rec.AddAttr(t, t);
          rec.WriteRecord();
          Text expected = TextOf<TypeParam>("{\r\n") + EscapedOneByOne(t) + TextOf<TypeParam>(": \"") + escaped +
                          TextOf<TypeParam>("\"\r\n}\r\n");
          // The name is lower-cased before it is written.
          for (std::size_t i = 3; i < 3 + escaped.size(); ++i) {
            if (expected[i] >= TypeParam('A') && expected[i] <= TypeParam('Z')) expected[i] += 32;
          }
          ASSERT_EQ(rec.GetString(), expected) << length << " " << at;
        }
      }
    }
  }
}

// Records far larger than the writer takes in one piece: many items, and
// items whose value alone is larger, quoted and prefixed, after records
// already written.
TYPED_TEST(RecordWriter, LargeRecordsAndItemsComeOutWhole) {
  using Text = std::basic_string<TypeParam>;
  const auto T = [](std::string_view s) { return TextOf<TypeParam>(s); };
  for (const bool prefix : {false, true}) {
    TQvFileRecT<TypeParam> rec(prefix);
    rec.OpenString({});
    rec.AddAttr(T("first"), T("1"));
    rec.WriteRecord();
    Text expected = T("{\r\nfirst: \"1\"\r\n}\r\n");
    rec.ClearAttrs();
    expected += T("{");
    Text huge;
    for (int i = 0; i < 3000; ++i) huge += T("ab\"cd\\ef ");
    for (int i = 0; i < 600; ++i) {
      const Text name = T("n") + T(std::to_string(i));
      const Text value = i % 100 == 7 ? huge : T("value \"") + T(std::to_string(i)) + T("\" of forty-some characters");
      rec.AddAttr(name, value);
      if (i > 0) expected += T(",");
      expected += T("\r\n") + name + T(": ");
      if (prefix && value.size() > 16) {
        char digits[24];
        std::snprintf(digits, sizeof digits, "\\%08zX", value.size());
        expected += T(digits) + T("\\") + value;
      } else {
        expected += T("\"") + EscapedOneByOne(value) + T("\"");
      }
    }
    expected += T("\r\n}\r\n");
    rec.WriteRecord();
    EXPECT_EQ(rec.GetString(), expected) << prefix;
  }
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
