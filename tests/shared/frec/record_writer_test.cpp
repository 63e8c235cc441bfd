#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "shared/frec/file_rec.h"
#include "shared/text/dbcs.h"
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
        // Letters of both cases: names are lower-cased word by word too.
        for (std::size_t i = 0; i < length; ++i) text.push_back(TypeParam((i % 3 == 0 ? 'A' : 'a') + i % 26));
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

// Items as a writer is given them: names in any case, escapes in names
// and values, a name outside ASCII, 0 characters, values on both sides of
// the quoted/prefixed border, a value far larger than most records.
template <typename Ch>
std::vector<std::pair<std::basic_string<Ch>, std::basic_string<Ch>>> MixedItems() {
  const auto T = [](std::string_view s) { return TextOf<Ch>(s); };
  std::basic_string<Ch> zeros = T("before");
  zeros.push_back(Ch(0));
  zeros += T("after, and more than sixteen");
  std::basic_string<Ch> huge;
  for (int i = 0; i < 5000; ++i) huge += T("0123456789 \"quoted\" and back\\slashed ");
  return {
      {T("BG_Status"), T("Open")},
      {T("n\\a\"me"), T("v\\a\"lue")},
      {T("\xC3\x84RGER"), T("\xC3\xA9t\xC3\xA9 et hiver, plus de seize")},
      {T("\xC3\x84"), T("a name of one character outside ASCII")},
      {T("LONG NAME \xC3\x84RGER"), T("non-ASCII in a name's first whole word")},
      {T("LONGER NAME, AND A TAIL \xC3\x84"), T("non-ASCII in a name's last word")},
      {T("empty"), T("")},
      {T("sixteen"), std::basic_string<Ch>(16, Ch('x'))},
      {T("seventeen"), std::basic_string<Ch>(17, Ch('x'))},
      {T("quoted long"), T("a \"quoted\" \\ text of some length")},
      {T("zero short"), std::basic_string<Ch>(3, Ch(0))},
      {T("zero long"), zeros},
      {T("HUGE"), huge},
      {T("bg_status"), T("second of the name")},
  };
}

// The text the record itself writes for the items, as a caller that builds
// a record by hand gets it: what the writer must match.
template <typename Ch>
std::basic_string<Ch> TextOfRecord(const std::vector<std::pair<std::basic_string<Ch>, std::basic_string<Ch>>>& items,
                                   bool length_prefix) {
  TQvRecordT<Ch> record;
  record.SetLengthPrefixMode(length_prefix);
  for (const auto& [name, value] : items) record.Add(LowerCaseDBCS(name), value);
  return record.ToText();
}

// The writer copies each item as it is added: the caller's strings may go
// at once, and names (lower-cased) and values read back as given, however
// the record is looked at, before and after it is written.
TYPED_TEST(RecordWriter, ItemsReadBackAfterTheCallersCopiesAreGone) {
  using Text = std::basic_string<TypeParam>;
  for (const bool prefix : {false, true}) {
    const auto items = MixedItems<TypeParam>();
    TQvFileRecT<TypeParam> rec(prefix);
    rec.OpenString({});
    for (auto [name, value] : items) {
      rec.AddAttr(name, value);
      name.assign(name.size(), TypeParam('#'));
      value.assign(value.size(), TypeParam('#'));
    }
    const auto check = [&](const char* when) {
      ASSERT_EQ(rec.AttrCount(), static_cast<int>(items.size())) << when;
      ASSERT_EQ(std::as_const(rec).Record().Count(), static_cast<int>(items.size())) << when;
      for (std::size_t i = 0; i < items.size(); ++i) {
        const int at = static_cast<int>(i);
        EXPECT_EQ(std::as_const(rec).Record().ItemAt(at).name, LowerCaseDBCS(items[i].first)) << when << " " << i;
        EXPECT_EQ(std::as_const(rec).Record().ItemAt(at).value, items[i].second) << when << " " << i;
        EXPECT_EQ(rec.ValueAt(at), items[i].second) << when << " " << i;
      }
      // The first of equal names, looked up in any case.
      EXPECT_EQ(rec.GetAttr(TextOf<TypeParam>("BG_STATUS")), TextOf<TypeParam>("Open")) << when;
      EXPECT_EQ(rec.GetAttr(TextOf<TypeParam>("\xC3\xA4rger")), items[2].second) << when;
      EXPECT_EQ(rec.GetAttr(TextOf<TypeParam>("N\\A\"ME")), items[1].second) << when;
    };
    const Text expected = TextOfRecord(items, prefix);
    EXPECT_EQ(rec.RecordText(), expected) << prefix;
    check("before writing");
    rec.WriteRecord();
    check("after writing");
    EXPECT_EQ(rec.GetString(), expected) << prefix;
  }
}

// Record after record in one writer, each with fewer, shorter or longer
// items than the one before, looked up between adds or not: every record
// comes out whole and alone, and nothing of an earlier one is found.
TYPED_TEST(RecordWriter, RecordsReusedAndClearedComeOutAlone) {
  using Text = std::basic_string<TypeParam>;
  using Items = std::vector<std::pair<Text, Text>>;
  const auto T = [](std::string_view s) { return TextOf<TypeParam>(s); };
  const Items mixed = MixedItems<TypeParam>();
  const Items few = {{T("only"), T("one \"short\"")}};
  const Items none = {};
  const Items longer = {{T("a"), Text(5000, TypeParam('a'))}, {T("b"), T("b")}, {T("c"), Text(70, TypeParam('c'))}};
  TQvFileRecT<TypeParam> rec(true);
  rec.OpenString({});
  Text expected;
  int record = 0;
  for (const Items* items : {&mixed, &few, &none, &mixed, &longer, &few}) {
    rec.ClearAttrs();
    EXPECT_EQ(rec.AttrCount(), 0);
    EXPECT_EQ(rec.GetAttr(T("huge")), Text()) << record;
    for (std::size_t i = 0; i < items->size(); ++i) {
      rec.AddAttr((*items)[i].first, (*items)[i].second);
      // Every other record is looked up as it grows; the first of equal
      // names is found.
      if (record % 2 == 1) {
        std::size_t first = 0;
        while (LowerCaseDBCS((*items)[first].first) != LowerCaseDBCS((*items)[i].first)) ++first;
        EXPECT_EQ(rec.GetAttr((*items)[i].first), (*items)[first].second) << record << " " << i;
      }
    }
    rec.WriteRecord();
    expected += TextOfRecord(*items, true);
    ++record;
  }
  EXPECT_EQ(rec.GetString(), expected);
  // Closed and opened again: nothing of before.
  rec.Close();
  rec.OpenString({});
  EXPECT_EQ(rec.AttrCount(), 0);
  rec.AddAttr(T("x"), T("1"));
  rec.WriteRecord();
  EXPECT_EQ(Utf8Of(rec.GetString()), "{\r\nx: \"1\"\r\n}\r\n");
}

// What else may happen to the items of a record before it is written: the
// length-prefix mode changes (the record is written in the mode it has
// then), the record is changed by hand, a record read is written again,
// the text goes into a caller's buffer.
TYPED_TEST(RecordWriter, ItemsChangedBeforeWritingAreWrittenAsTheyAreThen) {
  using Text = std::basic_string<TypeParam>;
  const auto T = [](std::string_view s) { return TextOf<TypeParam>(s); };
  const Text seventeen(17, TypeParam('s'));
  {
    TQvFileRecT<TypeParam> rec(true);
    rec.OpenString({});
    rec.AddAttr(T("a"), seventeen);
    rec.SetLengthPrefixMode(false);
    rec.AddAttr(T("b"), seventeen);
    rec.WriteRecord();
    rec.ClearAttrs();
    rec.AddAttr(T("c"), seventeen);
    rec.SetLengthPrefixMode(true);
    rec.WriteRecord();
    EXPECT_EQ(rec.GetString(), T("{\r\na: \"") + seventeen + T("\",\r\nb: \"") + seventeen + T("\"\r\n}\r\n") +
                                   T("{\r\nc: \\00000011\\") + seventeen + T("\r\n}\r\n"));
  }
  {
    TQvFileRecT<TypeParam> rec(true);
    rec.OpenString({});
    rec.AddAttr(T("a"), T("1"));
    rec.AddAttr(T("b"), seventeen);
    EXPECT_EQ(rec.Record().TakeValueAt(1), seventeen);
    rec.Record().Add(T("Kept"), T("as given"));
    rec.AddAttr(T("D"), T("4"));
    EXPECT_EQ(rec.AttrCount(), 4);
    rec.WriteRecord();
    EXPECT_EQ(Utf8Of(rec.GetString()), "{\r\na: \"1\",\r\nb: \"\",\r\nKept: \"as given\",\r\nd: \"4\"\r\n}\r\n");
  }
  {
    const Text text = T("{\r\nname: \"value\",\r\nlong: \\00000011\\") + seventeen + T("\r\n}\r\n");
    TQvFileRecT<TypeParam> reader(true);
    reader.OpenString(text);
    ASSERT_TRUE(reader.ReadRecord());
    TQvFileRecT<TypeParam>& rec = reader;
    rec.OpenString({});
    rec.WriteRecord();
    EXPECT_EQ(rec.GetString(), text);
    rec.ClearAttrs();
    rec.AddAttr(T("New"), T("1"));
    rec.WriteRecord();
    EXPECT_EQ(rec.GetString(), text + T("{\r\nnew: \"1\"\r\n}\r\n"));
  }
  {
    TypeParam memory[64] = {};
    TQvFileRecT<TypeParam> rec(true);
    rec.OpenBuffer(memory, sizeof memory);
    rec.AddAttr(T("A"), T("1"));
    rec.WriteRecord();
    EXPECT_EQ(Text(memory), T("{\r\na: \"1\"\r\n}\r\n"));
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
