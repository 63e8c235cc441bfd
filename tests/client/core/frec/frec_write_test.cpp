#include <gtest/gtest.h>

#include <cstdint>
#include <cwchar>
#include <string>

#include "client/core/records/frec.h"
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

}  // namespace
