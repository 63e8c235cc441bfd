#include <gtest/gtest.h>

#include <cstdint>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

#include "client/core/records/frec.h"
#include "client/core/records/frec_written.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"

namespace {

std::u16string Written(std::u16string_view value) {
  CFrec r;
  r.Add(u"n", value);
  return std::u16string(r.WriteText().View());
}

TEST(FrecWrite, EmptyRecord) { EXPECT_EQ(CFrec().WriteText().View(), u"{\r\n}\r\n"); }

TEST(FrecWrite, ValueForms) {
  struct Case {
    const char* label;
    std::u16string value;
    std::u16string item;  // what follows "n:" on the item's line
  } cases[] = {
      {"empty", u"", u""},
      {"bare", u"abc", u"abc"},
      {"16 letters stay bare", u"abcdefghijklmnop", u"abcdefghijklmnop"},
      {"inner backslash stays bare", u"abcdefghijklmno\\", u"abcdefghijklmno\\"},
      {"17 characters are prefixed", u"abcdefghijklmnopq", u"\\00000011\\abcdefghijklmnopq"},
      {"prefix digits are lower case", std::u16string(26, u'x'), u"\\0000001a\\" + std::u16string(26, u'x')},
      {"comma", u"a,b", u"\"a,b\""},
      {"blank", u"a b", u"\"a b\""},
      {"quote and backslash escaped", u"a\"b\\", u"\"a\\\"b\\\\\""},
      {"non-ASCII", u"\u00e9", u"\"\u00e9\""},
      {"control", u"a\tb", u"\"a\tb\""},
      // A leading backslash would read back as a length prefix.
      {"looks like a prefix", u"\\0000000f\\", u"\"\\\\0000000f\\\\\""},
      {"leading backslash", u"\\x", u"\"\\\\x\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(Written(c.value), u"{\r\nn:" + c.item + u"\r\n}\r\n");
  }
}

TEST(FrecWrite, EveryValueReadsBack) {
  const std::u16string values[] = {
      u"",           u"plain",        u"\\0000000f\\",  u"\\00000003\\abcdef", u"a\"b\\c",
      u"{x:1}",      u" padded ",     u"\r\n",          std::u16string(17, u'\\'),
      u"\U0001F600", std::u16string(1, u'\0'), u"\"", u"\\",
  };
  CFrec out;
  for (std::size_t i = 0; i < std::size(values); ++i) out.Add(std::u16string(1, u'a' + i), values[i]);
  out.Add(u"weird name:", u"v");
  out.Add(u"", u"no name");
  out.Add(u"after", u"last");
  CFrec in(out.WriteText());
  ASSERT_EQ(in.ReadRecord(), 1);
  ASSERT_EQ(in.GetCount(), out.GetCount());
  for (int i = 0; i < out.GetCount(); ++i) {
    EXPECT_EQ(in.GetNameAt(i).View(), out.GetNameAt(i).View()) << i;
    EXPECT_EQ(in.GetValueAt(i).View(), out.GetValueAt(i).View()) << i;
  }
}

TEST(FrecWrite, SeveralRecordsWithEndRecord) {
  CFrec r;
  r.Add(u"a", u"1");
  r.EndRecord();
  EXPECT_EQ(r.GetCount(), 0);
  r.Add(u"b", u"2");
  EXPECT_EQ(r.WriteText().View(), u"{\r\nb:2\r\n}\r\n");  // only the current entries
  r.EndRecord();
  EXPECT_EQ(r.GetText().View(), u"{\r\na:1\r\n}\r\n{\r\nb:2\r\n}\r\n");
  EXPECT_EQ(r.ReadRecord(), 1);
  EXPECT_EQ(r.ReadRecord(), 1);
  EXPECT_EQ(r.ReadRecord(), 0);
}

// Far more than the writer takes in one piece: many entries, entries
// larger than that alone (a long value, a long name that must be quoted),
// after a record already in the text.
TEST(FrecWrite, LargeRecordsComeOutWhole) {
  CFrec r;
  r.Add(u"first", u"1");
  r.EndRecord();
  std::u16string expected = u"{\r\nfirst:1\r\n}\r\n{\r\n";
  std::u16string longValue;
  for (int i = 0; i < 1000; ++i) longValue += u"a \"b\" \\c, ";
  std::u16string longName;
  for (int i = 0; i < 1000; ++i) longName += u"name \"" + std::u16string(1, u'a' + i % 26) + u"\"";
  std::u16string quotedName = u"\"";
  for (const char16_t c : longName) {
    if (c == u'"' || c == u'\\') quotedName += u'\\';
    quotedName += c;
  }
  quotedName += u'"';
  constexpr int kEntries = 700;
  for (int i = 0; i < kEntries; ++i) {
    const std::u16string number(CBstr(static_cast<LONG>(i)).View());
    std::u16string name = u"n" + number;
    std::u16string value = u"v" + number;
    std::u16string written = name + u":" + value;
    if (i % 200 == 3) {
      value = longValue;
      wchar_t digits[24];
      std::swprintf(digits, 24, L"%08zx", value.size());
      written = name + u":\\" + std::u16string(digits, digits + 8) + u"\\" + value;
    } else if (i % 200 == 5) {
      name = longName;
      written = quotedName + u":" + value;
    }
    r.Add(name, value);
    expected += written + (i + 1 < kEntries ? u",\r\n" : u"\r\n");
  }
  expected += u"}\r\n";
  r.EndRecord();
  EXPECT_EQ(r.GetText().View(), expected);
}

TEST(FrecWrite, TypedAdds) {
  CFrec r;
  r.AddLong(u"long", -2147483647 - 1);
  r.AddBool(u"yes", VARIANT_TRUE);
  r.AddBool(u"no", VARIANT_FALSE);
  r.AddString(u"resource", reinterpret_cast<const OLECHAR*>(static_cast<std::uintptr_t>(143)));
  r.AddString(u"null", static_cast<const OLECHAR*>(nullptr));
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_R8;
  v.dblVal = 2.5;
  r.AddVariant(u"real", v);
  v.vt = VT_BSTR;
  v.bstrVal = SysAllocString(u"text");
  r.AddVariant(u"text", v);
  VariantClear(&v);

  EXPECT_EQ(r.Get(u"long").View(), u"-2147483648");
  EXPECT_EQ(r.GetLong(u"long"), -2147483647 - 1);
  EXPECT_EQ(r.Get(u"yes").View(), u"Y");
  EXPECT_EQ(r.GetBool(u"yes"), VARIANT_TRUE);
  EXPECT_EQ(r.GetBool(u"no"), VARIANT_FALSE);
  EXPECT_EQ(r.Get(u"resource").View(), u"Zeph server is not connected.");
  EXPECT_TRUE(r.Exists(u"null"));
  EXPECT_EQ(r.Get(u"null").View(), u"");
  EXPECT_EQ(r.Get(u"real").View(), u"2.5");
  EXPECT_EQ(r.Get(u"text").View(), u"text");
}

// Entries of every written form, added from strings the caller drops at
// once: read back by index and by name, and written exactly as entries
// changed in place (which the record writes from its own copies) are.
std::vector<std::pair<std::u16string, std::u16string>> EntriesOfEveryForm() {
  std::u16string zeros = u"before";
  zeros.push_back(u'\0');
  zeros += u"after, and more than sixteen";
  std::u16string huge;
  for (int i = 0; i < 3000; ++i) huge += u"a \"quoted\" and back\\slashed text, ";
  return {
      {u"bare", u"abc"},
      {u"empty", u""},
      {u"quoted", u"a \"b\" \\c"},
      {u"leading backslash", u"\\0000000f\\"},
      {u"sixteen", std::u16string(16, u'x')},
      {u"prefixed", std::u16string(17, u'\\')},
      {u"zero", std::u16string(2, u'\0')},
      {u"zero long", zeros},
      {u"\u00e9t\u00e9 \"name\"", u"\u00e9t\u00e9"},
      {u"", u"no name"},
      {u"huge", huge},
      {u"BARE", u"second of the name"},
  };
}

TEST(FrecWrite, EntriesReadBackAfterTheCallersCopiesAreGone) {
  const auto entries = EntriesOfEveryForm();
  CFrec added;
  CFrec changed;
  for (auto [name, value] : entries) {
    added.Add(name, value);
    changed.Add(name, value);
    name.assign(name.size(), u'#');
    value.assign(value.size(), u'#');
  }
  // Setting a value in place makes the record write from its own copies.
  changed.SetValueAt(0, u"abc");
  for (int i = 0; i < static_cast<int>(entries.size()); ++i) {
    EXPECT_EQ(added.GetNameAt(i).View(), entries[i].first) << i;
    EXPECT_EQ(added.GetValueAt(i).View(), entries[i].second) << i;
  }
  EXPECT_EQ(added.Get(u"bare").View(), u"abc");
  EXPECT_EQ(added.Get(u"ZERO LONG").View(), entries[7].second);
  EXPECT_EQ(added.WriteText().View(), changed.WriteText().View());
  added.EndRecord();
  changed.EndRecord();
  EXPECT_EQ(added.GetText().View(), changed.GetText().View());
}

// Record after record in one writer, each with fewer, shorter or longer
// entries than the one before, looked up while it grows or not, changed in
// place or not, copied half-built: each comes out whole and alone.
TEST(FrecWrite, RecordsReusedComeOutAlone) {
  using Entries = std::vector<std::pair<std::u16string, std::u16string>>;
  const Entries every = EntriesOfEveryForm();
  const Entries one = {{u"only", u"one \"short\""}};
  const Entries none = {};
  Entries many;  // past the size from which lookups use an index
  for (int i = 0; i < 40; ++i) many.emplace_back(u"n" + std::u16string(CBstr(static_cast<LONG>(i)).View()), u"v");
  CFrec r;
  std::u16string expected;
  int record = 0;
  const Entries* const records[] = {&every, &one, &none, &many, &every, &one};
  for (const Entries* entries : records) {
    for (const auto& [name, value] : *entries) {
      r.Add(name, value);
      // Every other record is looked up as it grows.
      if (record % 2 == 1) {
        EXPECT_TRUE(r.Exists(name)) << record;
      }
    }
    CFrec oracle;
    for (const auto& [name, value] : *entries) oracle.Add(name, value);
    if (!entries->empty()) oracle.SetValueAt(0, entries->front().second);
    expected += std::u16string(oracle.WriteText().View());
    if (record == 4) {
      // A copy made half-way goes on on its own.
      CFrec copy = r;
      copy.Add(u"copy", u"only");
      EXPECT_EQ(copy.GetCount(), r.GetCount() + 1);
      EXPECT_EQ(copy.Get(u"huge").View(), r.Get(u"huge").View());
    }
    r.EndRecord();
    EXPECT_EQ(r.GetCount(), 0);
    EXPECT_EQ(r.Get(u"bare").View(), u"") << record;
    ++record;
  }
  EXPECT_EQ(r.GetText().View(), expected);
}

// Entries changed in place while a record is built, and entries added after
// that, are written as they are when the record ends.
TEST(FrecWrite, EntriesChangedWhileBuildingAreWrittenAsTheyAreThen) {
  CFrec r;
  r.Add(u"a", u"1");
  r.Add(u"b", u"2");
  r.Add(u"c", u"3");
  r.Set(u"b", u"two");
  r.Add(u"d", u"4");
  r.Remove(u"a");
  r.Set(u"e", u"5");
  EXPECT_EQ(r.WriteText().View(), u"{\r\nd:4,\r\nb:two,\r\nc:3,\r\ne:5\r\n}\r\n");
  r.EndRecord();
  // Each kind of change as the last thing done to a record.
  r.Add(u"f", u"6");
  r.Set(u"F", u"six");
  r.EndRecord();
  r.Add(u"g", u"7");
  r.SetValueAt(0, u"seven");
  r.EndRecord();
  r.Add(u"h", u"8");
  r.RemoveAt(0);
  r.EndRecord();
  EXPECT_EQ(r.GetText().View(), u"{\r\nd:4,\r\nb:two,\r\nc:3,\r\ne:5\r\n}\r\n{\r\nf:six\r\n}\r\n"
                                u"{\r\ng:seven\r\n}\r\n{\r\n}\r\n");
  // A record read is written again from its entries.
  ASSERT_EQ(r.ReadRecord(), 1);
  r.Add(u"i", u"9");
  EXPECT_EQ(r.WriteText().View(), u"{\r\nd:4,\r\nb:two,\r\nc:3,\r\ne:5,\r\ni:9\r\n}\r\n");
}

// The written form handed on by a move keeps its entries, and the one
// moved from takes new ones from empty.
TEST(FrecWrite, WrittenEntriesMovedAway) {
  CFrecWritten from;
  from.Add(u"a", std::u16string(40, u'a'));
  CFrecWritten to(std::move(from));
  from.Add(u"b", u"2");
  CFrecWritten assigned;
  assigned = std::move(to);
  to.Add(u"c", u"3");
  std::u16string text;
  assigned.AppendText(text);
  from.AppendText(text);
  to.AppendText(text);
  EXPECT_EQ(text, u"{\r\na:\\00000028\\" + std::u16string(40, u'a') + u"\r\n}\r\n{\r\nb:2\r\n}\r\n{\r\nc:3\r\n}\r\n");
}

}  // namespace
