/*
 * Pins down the text class CBstr: how it is built from pointers, UTF-8 bytes, numbers, BSTRs and
 * VARIANTs, how it passes BSTRs to other code, and how cutting, searching and splitting treat
 * positions out of range. Contents are mostly compared as UTF-16 through View. For out parameters
 * the order matters: BstrOut or InOutBstr gives a slot, the callee fills it, and CommitBstrOut
 * brings the answer into the text.
 */
#include "client/core/text/cbstr.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/errors/com_error.h"

namespace {

// Puts a small number where a pointer is expected, in the manner of MAKEINTRESOURCE. The result
// must not be read through; the constructor has to recognise it as a number before it touches any
// memory.
const OLECHAR* StringNumber(std::uintptr_t id) { return reinterpret_cast<const OLECHAR*>(id); }

// Plain strings let a whole list be compared in one EXPECT_EQ and be printed when it differs.
std::vector<std::u16string> Texts(const std::vector<CBstr>& list) {
  std::vector<std::u16string> out;
  for (const CBstr& s : list) out.emplace_back(s.View());
  return out;
}

TEST(CBstr, PointerConstructorReadsStringNumbers) {
  EXPECT_EQ(CBstr(StringNumber(139)).View(), u"Zeph server is not initialized.");
  EXPECT_EQ(CBstr(StringNumber(122)).View(),
            u"Invalid component name.\r\nComponent names cannot be empty or contain any of the following "
            u"characters:\r\n! % * {} \\ | ' : \" / <> ?");
  EXPECT_TRUE(CBstr(StringNumber(110)).IsEmpty());  // a number without a text
  EXPECT_TRUE(CBstr(static_cast<const OLECHAR*>(nullptr)).IsEmpty());
  EXPECT_EQ(CBstr(u"plain").View(), u"plain");
}

TEST(CBstr, ByteTextIsUtf8AndKeepsEveryCharacter) {
  CBstr s;
  // Sequences of two, three and four bytes. The last character lies beyond FFFF, so it becomes a
  // surrogate pair of two UTF-16 units.
  s = "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80";
  EXPECT_EQ(s.View(), u"caf\u00e9 \u20ac \U0001F600");
}

TEST(CBstr, BstrConversionsAndOwnership) {
  CBstr empty;
  // Empty text converts to a null BSTR, which COM treats as an empty string.
  EXPECT_EQ(static_cast<BSTR>(empty), nullptr);
  EXPECT_EQ(empty.AllocSysString(), nullptr);

  CBstr text(u"abc");
  // This BSTR stays with the text object, so the test must not free it.
  BSTR cached = text;
  ASSERT_NE(cached, nullptr);
  EXPECT_EQ(qv::BstrView(cached), u"abc");

  // Taking a BSTR over frees it (the sanitizer reports a leak otherwise);
  // keeping it leaves it to the caller.
  CBstr taken(SysAllocString(u"taken"), false);
  EXPECT_EQ(taken.View(), u"taken");
  BSTR kept = SysAllocString(u"kept");
  CBstr copy(kept, true);
  EXPECT_EQ(copy.View(), u"kept");
  SysFreeString(kept);
}

TEST(CBstr, OutParameterProtocol) {
  struct Case {
    const char16_t* answer;  // what the callee leaves in the out parameter
    std::u16string expected;
  } cases[] = {
      {u"answer", u"answer"},
      {u"", u"before"},       // an empty answer leaves the earlier text
      {nullptr, u"before"},   // so does a null one
  };
  for (const Case& c : cases) {
    CBstr s(u"before");
    // The slot starts out null, so the callee can store an answer without freeing anything. The
    // earlier text must outlast the call, because CommitBstrOut keeps it when the answer is empty
    // or null.
    BSTR* out = s.BstrOut();
    ASSERT_EQ(*out, nullptr);
    *out = c.answer ? SysAllocString(c.answer) : nullptr;
    s.CommitBstrOut();
    EXPECT_EQ(s.View(), c.expected) << (c.answer ? "answer" : "null");
  }

  CBstr inout(u"in");
  // Unlike the slot from BstrOut, this one starts with the current text, since the callee reads
  // it. SysReAllocString frees that string and puts the new one into the slot for CommitBstrOut.
  BSTR* slot = inout.InOutBstr();
  EXPECT_EQ(qv::BstrView(*slot), u"in");
  SysReAllocString(slot, u"out");
  inout.CommitBstrOut();
  EXPECT_EQ(inout.View(), u"out");

  CBstr none;
  EXPECT_NE(*none.InOutBstr(), nullptr);  // empty but not null for callees
}

TEST(CBstr, SubstringsClamp) {
  const CBstr s(u"abcdef");
  // A length past the end gives what there is and a negative one gives nothing. Mid moves a
  // negative start to 0 without shortening the count, so Mid(-3, 2) gives ab.
  struct Case {
    CBstr got;
    std::u16string expected;
  } cases[] = {
      {s.Left(2), u"ab"},      {s.Left(-1), u""},      {s.Left(99), u"abcdef"},
      {s.Right(2), u"ef"},     {s.Right(99), u"abcdef"}, {s.Mid(2, 3), u"cde"},
      {s.Mid(4, 99), u"ef"},   {s.Mid(99, 2), u""},    {s.Mid(-3, 2), u"ab"},
      {s.Mid(3), u"def"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].got.View(), cases[i].expected) << i;

  CBstr cut(u"abcdef");
  // CutAt drops the first two characters and keeps the rest. DropRight takes its count from the
  // end and stops at empty text.
  cut.CutAt(2);
  EXPECT_EQ(cut.View(), u"cdef");
  cut.DropRight(1);
  EXPECT_EQ(cut.View(), u"cde");
  cut.DropRight(10);
  EXPECT_EQ(cut.View(), u"");
  CBstr quoted(u"\"x\"");
  quoted.StripEnds();
  EXPECT_EQ(quoted.View(), u"x");
  CBstr one(u"x");
  // A single character cannot lose both ends, so the result is simply empty.
  one.StripEnds();
  EXPECT_TRUE(one.IsEmpty());
}

TEST(CBstr, Find) {
  const CBstr s(u"a.b.c");
  EXPECT_EQ(s.Find(u'.'), 1);
  // The dots are at 1 and 3. The result is the place in the whole text, not the distance from the
  // start position, and a negative start below counts as 0.
  EXPECT_EQ(s.Find(u'.', 2), 3);
  EXPECT_EQ(s.Find(u'.', -5), 1);
  EXPECT_EQ(s.Find(u'.', 5), -1);
  EXPECT_EQ(s.Find(u"b.c", 0), 2);
  EXPECT_EQ(s.Find(u"b.c", 3), -1);
  EXPECT_EQ(s.Find(static_cast<const OLECHAR*>(nullptr), 0), -1);
  EXPECT_EQ(s.Find(u"c"), 4);
  // Empty text contains nothing, not even an empty text; std::u16string::find would give 0 here.
  EXPECT_EQ(CBstr().Find(u""), -1);
}

TEST(CBstr, Tests) {
  // Blank means nothing but spaces: empty text passes and a tab does not.
  EXPECT_TRUE(CBstr(u"   ").IsBlank());
  EXPECT_TRUE(CBstr().IsBlank());
  EXPECT_FALSE(CBstr(u"\t").IsBlank());
  EXPECT_TRUE(CBstr(u"y").IsYes());
  EXPECT_TRUE(CBstr(u"Y").IsYes());
  EXPECT_FALSE(CBstr(u"Yes").IsYes());
  EXPECT_TRUE(CBstr(u"Name_1").EqualsNoCase(CBstr(u"nAME_1")));
  // Only ASCII letters fold.
  EXPECT_FALSE(CBstr(u"\u00e9").EqualsNoCase(CBstr(u"\u00c9")));
}

TEST(CBstr, TokenizeWalksOnePieceAtATime) {
  const CBstr s(u"x;y");
  int pos = 0;
  EXPECT_EQ(s.Tokenize(u";", pos).View(), u"x");
  // The position moves past the separator, which is at 1, so the next piece starts at 2. After the
  // last piece it is 3, the length of the text; further calls then give empty text and leave it
  // there.
  EXPECT_EQ(pos, 2);
  EXPECT_EQ(s.Tokenize(u";", pos).View(), u"y");
  EXPECT_EQ(pos, 3);
  EXPECT_EQ(s.Tokenize(u";", pos).View(), u"");
  EXPECT_EQ(pos, 3);
  int negative = -1;
  EXPECT_EQ(s.Tokenize(u";", negative).View(), u"");
  EXPECT_EQ(negative, -1);
}

TEST(CBstr, SplittingAndJoining) {
  // A separator ends a piece, so one at the very end adds no empty piece: a,,b, has three pieces
  // and a lone comma has one, which is empty.
  struct Case {
    std::u16string text;
    std::vector<std::u16string> byChar;   // SplitByChar
    std::vector<std::u16string> toList;   // SplitToList
  } cases[] = {
      {u"a,,b,", {u"a", u"", u"b"}, {u"a", u"", u"b"}},
      {u"", {}, {}},
      {u",a", {u"", u"a"}, {u"", u"a"}},
      {u"a", {u"a"}, {u"a"}},
      {u",", {u""}, {u""}},
  };
  for (const Case& c : cases) {
    // The stale entry must be gone afterwards: SplitByChar replaces the list's contents and
    // returns the number of pieces.
    std::vector<CBstr> list = {CBstr(u"stale")};
    EXPECT_EQ(CBstr(c.text).SplitByChar(u',', list), static_cast<int>(c.byChar.size()));
    EXPECT_EQ(Texts(list), c.byChar);
    std::vector<CBstr> appended;
    CBstr(c.text).SplitToList(u",", appended);
    EXPECT_EQ(Texts(appended), c.toList);
  }

  const std::vector<CBstr> pieces = {CBstr(), CBstr(u"a"), CBstr(), CBstr(u"b")};
  // The empty piece at the front leaves no separator, but the one between a and b does. Splitting
  // the result gives three pieces, not the four that were joined.
  EXPECT_EQ(CBstr::JoinList(pieces, u',').View(), u"a,,b");
}

TEST(CBstr, VariantTextRule) {
  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(CBstr(v).View(), u"");  // VT_EMPTY converts to the empty text

  v.vt = VT_I4;
  v.lVal = -42;
  EXPECT_EQ(CBstr(v).View(), u"-42");

  v.vt = VT_BOOL;
  v.boolVal = VARIANT_TRUE;
  EXPECT_EQ(CBstr(v).View(), u"-1");  // numeric, not "True"

  v.vt = VT_NULL;
  // Null reads as empty text here, whereas VariantToDate throws for it.
  EXPECT_EQ(CBstr(v).View(), u"");

  BSTR text = SysAllocString(u"by ref");
  // The VARIANT only points to the test's own BSTR, so the test frees it and does not clear the
  // VARIANT.
  v.vt = VT_BSTR | VT_BYREF;
  v.pbstrVal = &text;
  EXPECT_EQ(CBstr(v).View(), u"by ref");
  SysFreeString(text);

  v.vt = VT_BSTR;
  v.bstrVal = nullptr;
  EXPECT_EQ(CBstr(v).View(), u"");

  v.vt = 0x7FF;  // not a value type: the copy fails and the rule throws
  EXPECT_THROW(CBstr{v}, qv::ComError);
}

TEST(CBstr, CopyToVariantGivesNullForEmpty) {
  VARIANT v;
  VariantInit(&v);
  CBstr().CopyToVariant(&v);
  EXPECT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(v.bstrVal, nullptr);
  CBstr(u"x").CopyToVariant(&v);  // clears the previous value first
  EXPECT_EQ(qv::BstrView(v.bstrVal), u"x");
  VariantClear(&v);
}

TEST(CBstr, Concatenation) {
  EXPECT_EQ((CBstr(u"a") + CBstr(u"b")).View(), u"ab");
  EXPECT_EQ((CBstr(u"a") + u"b").View(), u"ab");
  EXPECT_EQ((u"a" + CBstr(u"b")).View(), u"ab");
  EXPECT_EQ((CBstr(u"a") + u'b').View(), u"ab");
  EXPECT_EQ((u'a' + CBstr(u"b")).View(), u"ab");
  EXPECT_EQ(CBstr(u"C:\\dir").AppendBackslashCopy().View(), u"C:\\dir\\");
  // An integer becomes its decimal text, unlike a small number in a pointer, which is looked up as
  // a string number. Adding a null pointer then changes nothing.
  CBstr s(7);
  s += static_cast<const OLECHAR*>(nullptr);
  EXPECT_EQ(s.View(), u"7");
  EXPECT_TRUE(s == u"7");
  EXPECT_TRUE(CBstr() == static_cast<const OLECHAR*>(nullptr));
}

}  // namespace
