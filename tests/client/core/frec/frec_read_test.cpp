/*
 * Checks how CFrec turns text into entries. ReadRecord takes one record in braces per call and
 * moves on through the text, replacing the entries each time. A table covers the forms a single
 * record can take; the other tests walk several records, change the text between reads, and unpack
 * records nested inside a value.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "client/core/records/frec.h"

namespace {

using Entries = std::vector<std::pair<std::u16string, std::u16string>>;

// Keeps the stored order and repeated names, so a comparison catches entries that were merged or
// moved.
Entries EntriesOf(const CFrec& r) {
  Entries out;
  for (int i = 0; i < r.GetCount(); ++i) out.emplace_back(r.GetNameAt(i).View(), r.GetValueAt(i).View());
  return out;
}

struct ReadCase {
  const char* label;
  std::u16string text;
  // 1 for a record read, 0 when no record starts after any blanks, -1 when one starts but is
  // malformed.
  int result;
  // After -1 the entries read before the fault remain. In "{a:1;b:2}" the bare value runs up to
  // the second colon, which leaves a = "1;b".
  Entries entries;  // what the record holds after the first ReadRecord
};

TEST(FrecRead, FirstRecord) {
  // A length prefix is eight characters read as a hexadecimal count between two backslashes, and
  // that many characters are then taken as they stand, commas and braces included. "\0000000A\"
  // takes 10. A comma or closing brace must follow: "\00000003\abcdef" takes "abc", meets "d" and
  // fails. Text that gives no usable count is read as a bare value.
  const ReadCase cases[] = {
      {"empty braces", u"{}", 1, {}},
      {"empty written form", u"{\r\n}\r\n", 1, {}},
      {"bare values", u"{a:1,b:two}", 1, {{u"a", u"1"}, {u"b", u"two"}}},
      {"no text", u"", 0, {}},
      {"only blanks", u" \r\n\t", 0, {}},
      {"not a record", u"x{a:1}", 0, {}},
      {"name without colon", u"{a}", -1, {}},
      {"missing close", u"{a:1", -1, {{u"a", u"1"}}},
      {"bad separator", u"{a:1;b:2}", -1, {{u"a", u"1;b"}}},
      {"trailing comma", u"{a:1,}", -1, {{u"a", u"1"}}},
      {"empty value", u"{a:,b:2}", 1, {{u"a", u""}, {u"b", u"2"}}},
      {"white space around", u"  {  a : 1 ,\r\n b :\t2 }", 1, {{u"a", u"1"}, {u"b", u"2"}}},
      {"quoted escapes", u"{v:\"a\\\"b\\\\c\\n\"}", 1, {{u"v", u"a\"b\\c\\n"}}},
      {"adjacent quoted parts", u"{v:\"ab\" \"cd\"}", 1, {{u"v", u"abcd"}}},
      {"unterminated quote", u"{v:\"abc", -1, {{u"v", u""}}},
      {"quoted name", u"{\"a b\":1}", 1, {{u"a b", u"1"}}},
      {"length prefix", u"{v:\\00000003\\a,}}", 1, {{u"v", u"a,}"}}},
      {"upper-case prefix", u"{v:\\0000000A\\0123456789}", 1, {{u"v", u"0123456789"}}},
      {"prefix shorter than its text", u"{v:\\00000003\\abcdef}", -1, {{u"v", u"abc"}}},
      {"prefix longer than the text", u"{v:\\00000010\\abc", -1, {{u"v", u"abc"}}},
      {"not a prefix", u"{v:\\0000000g\\x,w:1}", 1, {{u"v", u"\\0000000g\\x"}, {u"w", u"1"}}},
      {"zero length is no prefix", u"{v:\\00000000\\,w:1}", 1, {{u"v", u"\\00000000\\"}, {u"w", u"1"}}},
      {"overflow value is no prefix", u"{v:\\7fffffff\\}", 1, {{u"v", u"\\7fffffff\\"}}},
      {"negative length is no prefix", u"{v:\\-0000001\\}", 1, {{u"v", u"\\-0000001\\"}}},
      {"prefix with sign and 0x", u"{v:\\+0x00003\\abc}", 1, {{u"v", u"abc"}}},
      {"prefix with leading blanks", u"{v:\\       2\\ab}", 1, {{u"v", u"ab"}}},
      {"other code base's form", u"{\r\nname: \"short\",\r\nlong: \\00000011\\0123456789abcdefg\r\n}\r\n", 1,
       {{u"name", u"short"}, {u"long", u"0123456789abcdefg"}}},
      {"duplicate names kept", u"{a:1,A:2}", 1, {{u"a", u"1"}, {u"A", u"2"}}},
  };
  for (const ReadCase& c : cases) {
    SCOPED_TRACE(c.label);
    CFrec r(CBstr(c.text));
    EXPECT_EQ(r.ReadRecord(), c.result);
    EXPECT_EQ(EntriesOf(r), c.entries);
  }
}

TEST(FrecRead, WalksSeveralRecords) {
  CFrec r(u"{a:1}\r\n{}{b:2}");
  EXPECT_EQ(r.ReadRecord(), 1);
  EXPECT_EQ(r.Get(u"a").View(), u"1");
  EXPECT_EQ(r.ReadRecord(), 1);
  // "{}" is a record without entries, so the end of the text shows in the result of ReadRecord and
  // not in a count of zero.
  EXPECT_EQ(r.GetCount(), 0);
  EXPECT_EQ(r.ReadRecord(), 1);
  EXPECT_EQ(r.Get(u"b").View(), u"2");
  EXPECT_FALSE(r.Exists(u"a"));  // each read replaces the entries
  EXPECT_EQ(r.ReadRecord(), 0);
  EXPECT_EQ(r.ReadRecord(), 0);
}

TEST(FrecRead, TextHandling) {
  CFrec r;
  EXPECT_EQ(r.ReadRecord(), 0);  // no text at all
  r.AppendText(u"{a:1}");
  r.AppendText(u"{a:2}");
  EXPECT_EQ(r.GetText().View(), u"{a:1}{a:2}");
  EXPECT_EQ(r.ReadRecord(), 1);
  EXPECT_EQ(r.Get(u"a").View(), u"1");
  r.AppendText(u"{a:3}");  // rewinds to the start
  EXPECT_EQ(r.ReadRecord(), 1);
  EXPECT_EQ(r.Get(u"a").View(), u"1");

  r.Add(u"x", u"y");
  EXPECT_TRUE(r.TrySetText(u"{b:1}"));
  EXPECT_EQ(r.GetCount(), 0);  // setting the text clears the entries
  EXPECT_EQ(r.ReadRecord(), 1);
  r.SetText(static_cast<const OLECHAR*>(nullptr));
  EXPECT_TRUE(r.GetText().IsEmpty());
  EXPECT_EQ(r.ReadRecord(), 0);
}

TEST(FrecRead, NestedRecordsAndMaps) {
  CFrec outer;
  CFrec inner;
  inner.Add(u"id", u"1");
  // Moves the entries into the text and empties the record, so the next "id" starts a second
  // record instead of repeating a name in the first.
  inner.EndRecord();
  inner.Add(u"id", u"2");
  inner.Add(u"ID", u"ignored");
  inner.EndRecord();
  // The nested text is over 16 characters and so is written with a length prefix, which lets its
  // braces and commas pass through the outer record unread.
  outer.Add(u"DATA", inner.GetText());
  CFrec answer(outer.WriteText());
  ASSERT_EQ(answer.ReadRecord(), 1);

  CFrec nested;
  answer.GetRecord(u"data", nested);
  std::vector<FrecMap> maps;
  EXPECT_EQ(ReadRecordsToMapList(nested, maps), 0);
  ASSERT_EQ(maps.size(), 2u);
  // The map compares keys without regard to case: the name was written as "id".
  EXPECT_EQ(maps[0].at(CBstr(u"ID")).View(), u"1");
  EXPECT_EQ(maps[1].size(), 1u);
  EXPECT_EQ(maps[1].at(CBstr(u"id")).View(), u"2");  // a repeated name keeps its first value

  CFrec broken(u"{a:1}{b}");
  maps.clear();
  EXPECT_EQ(ReadRecordsToMapList(broken, maps), -1);
  // The good record stays in the list; the malformed one, a name without a colon, adds no map.
  EXPECT_EQ(maps.size(), 1u);
}

TEST(FrecRead, IsRecordText) {
  // A null pointer counts as record text but an empty string does not. Leading blanks are not
  // skipped here, although ReadRecord does skip them.
  EXPECT_TRUE(IsRecordText(nullptr));
  EXPECT_TRUE(IsRecordText(u"{a:1}"));
  EXPECT_FALSE(IsRecordText(u" {a:1}"));
  EXPECT_FALSE(IsRecordText(u""));
}

}  // namespace
