/*
 * Runs the record reader over literal texts and over text the writer made, mostly once for char
 * and once for char16_t. A case is held in UTF-8, TextOf turns it into the tested character type,
 * ReadRecord steps through it, and Utf8Of brings names and values back for comparison. Syntax
 * errors arrive as Exception, and their messages, line number included, are compared word for
 * word. The flag given to the constructor decides whether a value may start with a length between
 * backslashes. Later tests look at name lookup, at line counting around long values and at values
 * left in the caller's buffer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "shared/frec/file_rec.h"
#include "shared/text/exception.h"
#include "tests/shared/frec/text_of.h"

namespace qv::shared {
namespace {

using Items = std::vector<std::pair<std::string, std::string>>;

template <typename Ch>
Items ItemsOf(const TQvFileRecT<Ch>& rec) {
  // The reader holds one record at a time, so its items are copied out in their order, repeated
  // names included, before the next ReadRecord replaces them.
  Items items;
  for (int i = 0; i < rec.Record().Count(); ++i)
    items.emplace_back(Utf8Of(rec.Record().ItemAt(i).name), Utf8Of(rec.Record().ItemAt(i).value));
  return items;
}

// Reads every record of the text; the error message when one fails.
template <typename Ch>
std::vector<Items> ReadAll(const std::string& text, bool length_prefix, std::string* error = nullptr) {
  TQvFileRecT<Ch> rec(length_prefix);
  rec.OpenString(TextOf<Ch>(text));
  // Records read before a failure stay in the result. The failing one is missing from it, because
  // ItemsOf runs only once ReadRecord has returned true.
  std::vector<Items> records;
  try {
    while (rec.ReadRecord()) records.push_back(ItemsOf(rec));
  } catch (const Exception& e) {
    // Written only on failure, so a caller that passes an empty string can tell from it whether
    // anything was thrown.
    if (error) *error = e.what();
  }
  return records;
}

template <typename Ch>
class RecordReader : public ::testing::Test {};
using CharTypes = ::testing::Types<char, char16_t>;
// Each TYPED_TEST below is compiled and run once for each type of CharTypes, with TypeParam
// standing for the character type.
TYPED_TEST_SUITE(RecordReader, CharTypes);

TYPED_TEST(RecordReader, AcceptsEveryWriterForm) {
  struct Case {
    const char* what;
    std::string text;
    std::vector<Items> records;
  };
  // In the expected records {} means that no record was read, while {{}} means one record without
  // items. A prefix is eight hex digits between backslashes and counts the characters after it:
  // 00000006 takes a,b"}{ whole, so only the last brace closes the record. Inside quotes a
  // backslash is dropped before a backslash or a quote but stays before an n. The text with a 0
  // character needs its length, 11, spelled out, or std::string would stop at the 0.
  const std::vector<Case> cases = {
      {"quoted with escape and length-prefixed", "{\r\nn: \"a\\\"b\",\r\nx: \\00000003\\abc\r\n}",
       {{{"n", "a\"b"}, {"x", "abc"}}}},
      {"nothing at all", "", {}},
      {"white space only", " \t\r\n\v\f ", {}},
      {"empty record", "{}", {{}}},
      {"empty record with white space", "{ \r\n }", {{}}},
      {"bare values, names lower-cased", "{Alpha:one,BETA : two}", {{{"alpha", "one"}, {"beta ", "two"}}}},
      {"adjacent quoted parts are one value", "{v: \"x\" \"y\"}", {{{"v", "xy"}}}},
      {"quoted parts across a line break", "{v: \"x\"\r\n   \"y\"}", {{{"v", "xy"}}}},
      {"two quotes never make a quote", "{v: \"a\"\"b\"}", {{{"v", "ab"}}}},
      {"escapes inside quotes", "{v: \"\\\\|\\\"|\\n\"}", {{{"v", "\\|\"|\\n"}}}},
      {"prefixed value holds delimiters", "{v: \\00000006\\a,b\"}{}", {{{"v", "a,b\"}{"}}}},
      {"lower-case prefix digits", "{v: \\0000000a\\0123456789}", {{{"v", "0123456789"}}}},
      {"empty prefixed value", "{v: \\00000000\\,w: \"1\"}", {{{"v", ""}, {"w", "1"}}}},
      {"bad digit: ordinary text from the backslash", "{v: \\0000001G\\abc}", {{{"v", "\\0000001G\\abc"}}}},
      {"no closing backslash", "{v: \\00000003abc}", {{{"v", "\\00000003abc"}}}},
      {"prefix cut by the end of input", "{v: \\0000", {}},
      {"quoted name", "{\"A b\": 1}", {{{"a b", "1"}}}},
      {"several records", "{a:1}\r\n{b:2}{}", {{{"a", "1"}}, {{"b", "2"}}, {}}},
      {"repeated names are all kept", "{a:1,A:2}", {{{"a", "1"}, {"a", "2"}}}},
      {"a 0 character ends the input", std::string("{a:1}\0{b:2}", 11), {{{"a", "1"}}}},
      {"non-ASCII text kept whole", "{\xC3\x89t\xC3\xA9: \"\xE2\x82\xAC\"}", {{{"\xC3\xA9t\xC3\xA9", "\xE2\x82\xAC"}}}},
  };
  for (const Case& c : cases) {
    std::string error;
    // The message is not compared here, only shown when the records differ. The prefix cut by the
    // end of input therefore passes by yielding no record.
    EXPECT_EQ(ReadAll<TypeParam>(c.text, true, &error), c.records) << c.what << " / " << error;
  }
}

TYPED_TEST(RecordReader, WithPrefixModeOffABackslashBeginsABareToken) {
  // The same text gives abc when prefixes are on. With them off, everything up to the closing
  // brace is the value, backslashes and digits too.
  EXPECT_EQ(ReadAll<TypeParam>("{v: \\00000003\\abc}", false), (std::vector<Items>{{{"v", "\\00000003\\abc"}}}));
}

TYPED_TEST(RecordReader, ReportsSyntaxErrorsWithTheirLine) {
  struct Case {
    const char* what;
    std::string text;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"not a brace", "x", "Syntax error in line #1: \"{\" expected but \"x\" found"},
      {"not a brace, later line", "\r\n\r\n  ]", "Syntax error in line #3: \"{\" expected but \"]\" found"},
      {"non-ASCII character named whole", "\xC3\xA9", "Syntax error in line #1: \"{\" expected but \"\xC3\xA9\" found"},
      {"character outside the BMP named whole", "\xF0\x9D\x84\x9E",
       "Syntax error in line #1: \"{\" expected but \"\xF0\x9D\x84\x9E\" found"},
      {"empty name", "{,}", "Syntax error in line #1: Empty attribute"},
      {"trailing comma", "{a:1,\r\n}", "Syntax error in line #2: Empty attribute"},
      {"no colon", "{a 1}", "Syntax error in line #1: \":\" expected but \"}\" found"},
      {"no colon at end of input", "{a", "Syntax error in line #1: \":\" expected but \"\" found"},
      {"missing comma names the next name", "{a: b c: d}",
       "Syntax error in line #1: \"}\" or \",\" expected, but \"c\" found"},
      {"unterminated string", "{a: \"abc", "Error reading from stream: Unterminated string."},
      {"unterminated after an escape", "{a: \"abc\\", "Error reading from stream: Unterminated string."},
      {"line feed inside quotes counts", "{a: \"x\ny\", b}", "Syntax error in line #2: \":\" expected but \"}\" found"},
      {"line feed inside a prefixed value counts", "{a: \\00000003\\x\ny,\n b}",
       "Syntax error in line #3: \":\" expected but \"}\" found"},
      {"line feeds of a failed prefix are not counted twice", "{a: \\0000\n\n\n b}",
       "Syntax error in line #4: \"}\" or \",\" expected, but \"b\" found"},
      {"prefix longer than the input", "{a: \\000000FF\\abc",
       "Syntax error in line #1: \"}\" or \",\" expected, but \"\" found"},
  };
  for (const Case& c : cases) {
    std::string error;
    // The records are dropped. If nothing is thrown, error stays empty and the comparison fails,
    // so a text that is wrongly accepted is noticed.
    ReadAll<TypeParam>(c.text, true, &error);
    EXPECT_EQ(error, c.message) << c.what;
  }
}

TYPED_TEST(RecordReader, KeepsItemsReadBeforeAnError) {
  TQvFileRecT<TypeParam> rec(true);
  // The second item has no colon, so the throw comes after a has been stored. The record is not
  // emptied by the error.
  rec.OpenString(TextOf<TypeParam>("{a: 1, b 2}"));
  EXPECT_THROW(rec.ReadRecord(), Exception);
  EXPECT_EQ(ItemsOf(rec), (Items{{"a", "1"}}));
}

TYPED_TEST(RecordReader, LooksUpNamesWithoutRegardToCase) {
  TQvFileRecT<TypeParam> rec(true);
  rec.OpenString(TextOf<TypeParam>("{Name: first, name: second, \"Pad \": x}"));
  ASSERT_TRUE(rec.ReadRecord());
  EXPECT_EQ(Utf8Of(rec.GetAttr(TextOf<TypeParam>("NAME"))), "first");
  // GetAttr gives empty text for an unknown name, which looks the same as an empty value. IndexOf
  // tells them apart, with -1 for the unknown name.
  EXPECT_EQ(Utf8Of(rec.GetAttr(TextOf<TypeParam>("missing"))), "");
  // A trailing blank is part of the name.
  EXPECT_EQ(Utf8Of(rec.GetAttr(TextOf<TypeParam>("pad"))), "");
  EXPECT_EQ(Utf8Of(rec.GetAttr(TextOf<TypeParam>("PAD "))), "x");
}

// Past a handful of items lookup goes through an index; it must agree with
// the order rule (first of equal names) however the items arrive.
TYPED_TEST(RecordReader, ManyItemsFindTheFirstOfEqualNames) {
  std::string text = "{";
  for (int i = 0; i < 300; ++i) {
    if (i) text += ",";
    // Each name comes twice, 150 places apart: item0 has v0 at position 0 and v150 at position
    // 150. Lookups must give the earlier one.
    text += "item" + std::to_string(i % 150) + ": v" + std::to_string(i);
  }
  text += "}";
  TQvFileRecT<TypeParam> rec(true);
  rec.OpenString(TextOf<TypeParam>(text));
  ASSERT_TRUE(rec.ReadRecord());
  ASSERT_EQ(rec.AttrCount(), 300);
  for (int i = 0; i < 150; ++i) {
    EXPECT_EQ(Utf8Of(rec.GetAttr(TextOf<TypeParam>("ITEM" + std::to_string(i)))), "v" + std::to_string(i));
    EXPECT_EQ(rec.Record().IndexOf(TextOf<TypeParam>("Item" + std::to_string(i))), i);
  }
  // The names stop at item149, because the number is taken modulo 150.
  EXPECT_EQ(rec.Record().IndexOf(TextOf<TypeParam>("item150")), -1);
}

// The name table is built by the lookups; items added after it was built
// must be found too, and a later equal name must not displace the first.
TYPED_TEST(RecordReader, ItemsAddedAfterLookupsAreFound) {
  TQvRecordT<TypeParam> record;
  for (int i = 0; i < 20; ++i) record.Add(TextOf<TypeParam>("n" + std::to_string(i)), TextOf<TypeParam>("v"));
  // Several lookups in a row, so that the name table has its chance to be built before more items
  // arrive.
  for (int round = 0; round < 4; ++round) EXPECT_EQ(record.IndexOf(TextOf<TypeParam>("N19")), 19) << round;
  for (int i = 20; i < 60; ++i) record.Add(TextOf<TypeParam>("n" + std::to_string(i)), TextOf<TypeParam>("v"));
  // This lands at position 60 and equals n3 but for case; the loop below still expects 3 for that
  // name.
  record.Add(TextOf<TypeParam>("N3"), TextOf<TypeParam>("later"));
  for (int i = 0; i < 60; ++i) EXPECT_EQ(record.IndexOf(TextOf<TypeParam>("N" + std::to_string(i))), i);
  EXPECT_EQ(record.IndexOf(TextOf<TypeParam>("n60")), -1);
  // Clear must empty the name table along with the items, or n1 would still be found at its old
  // position.
  record.Clear();
  EXPECT_EQ(record.IndexOf(TextOf<TypeParam>("n1")), -1);
}

// The reader and writer skip over runs of ordinary characters several at a
// time; a quote, a backslash or a line feed must be seen wherever it falls
// in such a run, and line feeds still counted.
TYPED_TEST(RecordReader, SpecialCharactersAnywhereInARun) {
  // Every value here has 20 or 21 characters, more than the 16 the writer still quotes in prefix
  // mode. So true tests raw prefixed values, and false tests quoted ones with escapes.
  for (bool prefix : {true, false}) {
    TQvFileRecT<TypeParam> writer(prefix);
    writer.OpenString({});
    std::vector<std::string> values;
    int feeds = 0;
    for (const char* special : {"\"", "\\", "\n", "\\\"", "\"\n"}) {
      for (int at = 0; at < 20; ++at) {
        // The special part starts at each place from 0 to 19, with letters filling up the rest, so
        // it meets every offset within a block of characters.
        values.push_back(std::string(static_cast<std::size_t>(at), 'a') + special + std::string(19 - at, 'b'));
        feeds += static_cast<int>(std::count(values.back().begin(), values.back().end(), '\n'));
        // WriteRecord leaves the items in place; without clearing, each record would repeat the
        // values before it.
        writer.ClearAttrs();
        writer.AddAttr(TextOf<TypeParam>("v"), TextOf<TypeParam>(values.back()));
        writer.WriteRecord();
      }
    }
    const auto& text = writer.GetString();
    // Counted from the written text itself, since the layout adds line feeds of its own to those
    // inside the values.
    const int lines = 1 + static_cast<int>(std::count(text.begin(), text.end(), TypeParam('\n')));
    TQvFileRecT<TypeParam> reader(prefix);
    reader.OpenString(text);
    for (const std::string& value : values) {
      ASSERT_TRUE(reader.ReadRecord()) << value;
      EXPECT_EQ(Utf8Of(reader.GetAttr(TextOf<TypeParam>("v"))), value) << prefix;
    }
    // This last call also passes the line feed after the final brace, which the line count below
    // includes.
    EXPECT_FALSE(reader.ReadRecord());
    EXPECT_EQ(reader.LineNumber(), lines) << prefix << " " << feeds;
  }
}

// Line feeds inside a long value are counted only when a line number is
// wanted: an error after such values, or reading text that was written to
// after them, still gives the line where reading stopped, on each side of
// the length from which counting waits.
TYPED_TEST(RecordReader, LineNumbersAfterLongValues) {
  // One line feed, just before the closing quote; the content is length - 1 characters long.
  auto quoted = [](std::size_t length) { return "\"" + std::string(length - 2, 'q') + "\n\""; };
  auto counted = [](std::size_t length) {
    // Two backslashes, eight digits and the final 0 take 11 of the 16 places. The value behind the
    // prefix is exactly length characters, its two line feeds included.
    char prefix[16];
    std::snprintf(prefix, sizeof prefix, "\\%08zX\\", length);
    return prefix + std::string(length - 2, 'c') + "\n\n";
  };
  // The two middle lengths differ by one to fall on either side of the border; the others lie well
  // away from it.
  for (std::size_t length : {std::size_t{100}, std::size_t{4095}, std::size_t{4096}, std::size_t{70000}}) {
    // Three records over two lines each; the first value holds one line
    // feed, the second two; the error is in the fourth record.
    const std::string text = "{a: " + quoted(length) + ",\nb: " + counted(length) + "}\n" + "{c: " +
                             counted(length) + ",\nd: " + quoted(length) + "}\n" + "{e: x}\n\n{f}";
    SCOPED_TRACE(length);
    std::string error;
    const auto records = ReadAll<TypeParam>(text, true, &error);
    EXPECT_EQ(records.size(), 3u);
    EXPECT_EQ(error, "Syntax error in line #13: \":\" expected but \"}\" found");

    // Asked between records, and after more text was written behind.
    TQvFileRecT<TypeParam> rec(true);
    // Cut before the third record, so that the one written below is the next to be read.
    rec.OpenString(TextOf<TypeParam>(text.substr(0, text.find("{e"))));
    ASSERT_TRUE(rec.ReadRecord());
    // Four line feeds lie before the closing brace: one in a, one after the comma and two in b.
    // The one behind the brace is not yet read.
    EXPECT_EQ(rec.LineNumber(), 5);
    ASSERT_TRUE(rec.ReadRecord());
    rec.ClearAttrs();
    rec.AddAttr(TextOf<TypeParam>("g"), TextOf<TypeParam>(std::string(length, 'w')));
    rec.WriteRecord();
    EXPECT_EQ(rec.LineNumber(), 10);
    ASSERT_TRUE(rec.ReadRecord());
    const auto& all = rec.GetString();
    // Reading stopped at the last brace, so the expected line is one more than the line feeds
    // before it.
    EXPECT_EQ(rec.LineNumber(), 1 + std::count(all.begin(), all.begin() + static_cast<long>(all.rfind(TypeParam('}'))),
                                               TypeParam('\n')));
  }
}

TYPED_TEST(RecordReader, HugeLengthClaimReadsOnlyWhatIsThere) {
  std::string error;
  // The prefix claims 4294967295 characters where four are left. The value takes them all, closing
  // brace included, which is why the error reports a missing brace at the end of input.
  const auto records = ReadAll<TypeParam>("{a: \\FFFFFFFF\\xyz}", true, &error);
  EXPECT_TRUE(records.empty());
  EXPECT_EQ(error, "Syntax error in line #1: \"}\" or \",\" expected, but \"\" found");
}

TYPED_TEST(RecordReader, WhatIsWrittenReadsBackTheSame) {
  // Chosen around the format's own marks: delimiters, escapes, line breaks, and 16 and 17
  // characters, where the prefix begins. The last one looks like a prefix but has only 13
  // characters, so it is written in quotes with its backslashes doubled.
  const std::vector<std::string> values = {
      "",
      "plain",
      "with blank",
      "\"quoted\" and \\ back\\slash\\",
      "line\r\nbreaks\r\n",
      "{braces}: and, commas",
      std::string(16, 'x'),
      std::string(17, 'y'),
      std::string(5000, 'z') + "\"}\r\n",
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E \xF0\x9D\x84\x9E and more than sixteen",
      "\\00000003\\abc",
  };
  for (bool prefix : {true, false}) {
    TQvFileRecT<TypeParam> writer(prefix);
    writer.OpenString({});
    for (std::size_t i = 0; i < values.size(); ++i) {
      writer.ClearAttrs();
      writer.AddAttr(TextOf<TypeParam>("first"), TextOf<TypeParam>(values[i]));
      // Taken from the other end of the list, so that each value is written both as first and as
      // second item, next to different neighbours.
      writer.AddAttr(TextOf<TypeParam>("second"), TextOf<TypeParam>(values[values.size() - 1 - i]));
      writer.WriteRecord();
    }
    TQvFileRecT<TypeParam> reader(prefix);
    reader.OpenString(writer.GetString());
    for (std::size_t i = 0; i < values.size(); ++i) {
      ASSERT_TRUE(reader.ReadRecord()) << i;
      EXPECT_EQ(Utf8Of(reader.GetAttr(TextOf<TypeParam>("first"))), values[i]) << prefix;
      EXPECT_EQ(Utf8Of(reader.GetAttr(TextOf<TypeParam>("second"))), values[values.size() - 1 - i]) << prefix;
    }
    EXPECT_FALSE(reader.ReadRecord());
  }
}

// In the byte build a character is a whole UTF-8 sequence: 16 single bytes
// and one two-byte character are 17 characters in 18 bytes.
TEST(RecordReaderBytes, PrefixCountsWholeCharacters) {
  const std::string value = std::string(16, 'a') + "\xC3\xA9";
  TQvFileRec writer(true);
  writer.OpenString("");
  writer.AddAttr("v", value);
  writer.WriteRecord();
  // Hex 11 is 17, the count of characters; a count of bytes would have given 00000012.
  ASSERT_NE(writer.GetString().find("\\00000011\\"), std::string::npos);
  TQvFileRec reader(true);
  reader.OpenString(writer.GetString());
  ASSERT_TRUE(reader.ReadRecord());
  EXPECT_EQ(reader.GetAttr("v"), value);
}

TEST(RecordReaderBytes, BrokenUtf8NeverSwallowsADelimiter) {
  // A lead byte without its continuation bytes is a character of one byte.
  std::string error;
  // The prefix of 2 covers the lone lead byte and the x, so the comma still ends the item. In b
  // the lone lead byte must not take the closing quote with it.
  const auto records = ReadAll<char>("{a: \\00000002\\\xE2x,b: \"\xC3\"}", true, &error);
  EXPECT_EQ(records, (std::vector<Items>{{{"a", "\xE2x"}, {"b", "\xC3"}}})) << error;
}

TEST(RecordReaderWide, PrefixCountsUtf16Units) {
  TQvFileRecW rec(true);
  // One character outside the BMP is two UTF-16 units, so a prefix of 2 takes just this character
  // and leaves the brace to close the record.
  rec.OpenString(u"{v: \\00000002\\\U0001D11E}");
  ASSERT_TRUE(rec.ReadRecord());
  EXPECT_EQ(rec.GetAttr(u"v"), u"\U0001D11E");
}

TYPED_TEST(RecordReader, CanBeReopenedAfterClose) {
  TQvFileRecT<TypeParam> rec(true);
  rec.OpenString(TextOf<TypeParam>("{a:1}"));
  ASSERT_TRUE(rec.ReadRecord());
  // Close drops the items as well as the text, and reading is an error until something is opened
  // again.
  rec.Close();
  EXPECT_EQ(rec.AttrCount(), 0);
  EXPECT_THROW(rec.ReadRecord(), Exception);
  rec.OpenString(TextOf<TypeParam>("\n\n{b:2"));
  try {
    rec.ReadRecord();
    // Without this the test would pass silently if ReadRecord returned instead of throwing.
    ADD_FAILURE() << "no error";
  } catch (const Exception& e) {
    // Line numbers start again with the new text.
    EXPECT_STREQ(e.what(), "Syntax error in line #3: \"}\" or \",\" expected, but \"\" found");
  }
}

}  // namespace
}  // namespace qv::shared

namespace qv::shared {
namespace {

// Read from a caller's buffer, long values that lie whole in it are kept
// where they lie; the rest, values read from a string, and values unescaped
// into the reader's own token are copied as ever. Either way ValueAt gives
// every value as a copying reader reads it.
TYPED_TEST(RecordReader, LongValuesFromABufferAreKeptInPlace) {
  using Ch = TypeParam;
  const std::string longValue(40, 'v');
  struct Case {
    const char* name;
    std::string text;
    bool prefix;
    bool fromBuffer;
    std::vector<bool> inPlace;
  };
  // Hex 28 is 40 and 1F is 31, one value above and one below the limit of 32 set further down. The
  // quoted value is long enough too, but it passes through the reader's token and is therefore
  // copied.
  const Case cases[] = {
      {"length-prefixed", "{a: \\00000028\\" + longValue + ", b: \\0000001F\\" + longValue.substr(9) + ", c: x}",
       true, true, {true, false, false}},
      {"quoted without escapes", "{a: \"" + longValue + "\"}", false, true, {false}},
      {"bare", "{a: " + longValue + "}", false, true, {true}},
      {"from a string", "{a: \\00000028\\" + longValue + "}", true, false, {false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Must outlive the reader, since values kept in place point into this memory.
    std::basic_string<Ch> text = TextOf<Ch>(c.text);
    // Reads the same text without the in-place setting and supplies the values to compare with.
    TQvFileRecT<Ch> copying(c.prefix);
    copying.OpenString(text);
    ASSERT_TRUE(copying.ReadRecord());
    TQvFileRecT<Ch> reader(c.prefix);
    if (c.fromBuffer)
      reader.OpenBuffer(text.data(), text.size() * sizeof(Ch));
    else
      reader.OpenString(text);
    // Set before the record is read, because the choice between keeping and copying is made as
    // each value is read.
    reader.KeepLongValuesInPlace(32);
    ASSERT_TRUE(reader.ReadRecord());
    ASSERT_EQ(reader.AttrCount(), static_cast<int>(c.inPlace.size()));
    for (int i = 0; i < reader.AttrCount(); ++i) {
      const auto value = reader.ValueAt(i);
      EXPECT_EQ(value, copying.Record().GetValueAt(i)) << i;
      // A value counts as kept when its data pointer lies within the caller's text; a copy lies
      // elsewhere.
      const bool kept = value.data() >= text.data() && value.data() < text.data() + text.size();
      EXPECT_EQ(kept, c.inPlace[static_cast<std::size_t>(i)]) << i;
      // A value kept in place is empty in the record itself, so code that turns this setting on
      // has to read values through ValueAt.
      EXPECT_EQ(reader.Record().GetValueAt(i).empty(), kept || value.empty()) << i;
    }
    // An index before the first or past the last item gives an empty value, not an error.
    EXPECT_TRUE(reader.ValueAt(-1).empty());
    EXPECT_TRUE(reader.ValueAt(reader.AttrCount()).empty());
    // The next record forgets what the last kept.
    reader.ClearAttrs();
    EXPECT_TRUE(reader.ValueAt(0).empty());
  }
}

}  // namespace
}  // namespace qv::shared
