/*
 * Checks CXmlBasicSet, a named-item store written as XML, through its public calls and the text it
 * produces. Sets are filled with SetItem, AddItem or AppendSet, then read back directly, through
 * GetXml, or after a second set has parsed that text. Refused names and unparsable text are
 * expected to surface as a CGenException, whose code and message are compared. Each test builds
 * its own sets, so no state passes between them.
 */
#include "client/core/xmlset/xml_basic_set.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "client/core/xmlset/gen_exception.h"
#include "platform/automation/variant.h"
#include "platform/text/utf.h"

namespace {

std::string Xml(const CXmlBasicSet& set) { return qv::text::Utf16ToUtf8(set.GetXml().View()); }

// The code of the CGenException the call throws, or 0.
LONG ThrownCode(const std::function<void()>& call) {
  // Only CGenException is turned into a code; an exception of another type leaves the helper and
  // fails the test that called it.
  try {
    call();
  } catch (const CGenException& error) {
    return error.Code();
  }
  return 0;
}

// A set made from the set's written text.
struct Reparsed : CXmlBasicSet {
  // Parse replaces the default document the base constructor made, so what is read afterwards
  // comes from the text alone.
  explicit Reparsed(const CXmlBasicSet& set) { Parse(set.GetXml()); }
};

TEST(XmlBasicSet, NewSetsCarryTheTwoInstructionsBeforeTheirRoot) {
  const CXmlBasicSet plain;
  const std::string xml = Xml(plain);
  const auto output = xml.find("<?xml:output method=\"html\"?>");
  const auto sheet = xml.find(
      "<?xml:stylesheet type=\"text/xsl\" version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"?>");
  // The closing bracket is left out so that both an empty-element root and one with an end tag
  // match.
  const auto root = xml.find("<QvXItem");
  ASSERT_NE(output, std::string::npos) << xml;
  ASSERT_NE(sheet, std::string::npos) << xml;
  ASSERT_NE(root, std::string::npos) << xml;
  // The order means something only after the three assertions: npos is the largest size_t, so a
  // missing root would otherwise count as coming last.
  EXPECT_LT(output, sheet);
  EXPECT_LT(sheet, root);

  EXPECT_NE(Xml(CXmlBasicSet(u"Cookie")).find("<Cookie"), std::string::npos);
  // The long default name is shortened even inside a longer one: a + DefaultQvXMLSETItem becomes a
  // + QvXItem.
  EXPECT_NE(Xml(CXmlBasicSet(u"aDefaultQvXMLSETItem")).find("<aQvXItem"), std::string::npos);
}

TEST(XmlBasicSet, NamesBreakingTheTagRulesThrow1001) {
  // The default root's own tag is refused as a caller's name, alone or within a longer name.
  const std::u16string bad[] = {u"", u"a b", u"QvXItem", u"xQvXItemy", u"a<b", u"a&b", u"1abc", u"a\tb", u"a/b"};
  for (const std::u16string& name : bad) {
    const std::string shown = qv::text::Utf16ToUtf8(name);
    EXPECT_EQ(ThrownCode([&] { CXmlBasicSet set(name); }), 1001) << shown;
    CXmlBasicSet set;
    CBstr value;
    EXPECT_EQ(ThrownCode([&] { set.SetItem(name, u"v"); }), 1001) << shown;
    EXPECT_EQ(ThrownCode([&] { set.AddItem(name, u"v"); }), 1001) << shown;
    EXPECT_EQ(ThrownCode([&] { set.GetItem(name, value); }), 1001) << shown;
    EXPECT_EQ(ThrownCode([&] { set.SetTag(name); }), 1001) << shown;
    // The set is new for each name, so a count of 0 shows that none of the refused calls left an
    // item behind.
    EXPECT_EQ(set.Count(), 0) << shown;
  }
  try {
    CXmlBasicSet set(u"a b");
  } catch (const CGenException& error) {
    EXPECT_EQ(error.Message(), u"No space allowed in Tag");
  }
}

TEST(XmlBasicSet, ValuesSurviveTheWayThroughText) {
  // The last value holds the sequence that ends a CDATA section; the blank ones would be lost if
  // parsing trimmed white space.
  const std::u16string values[] = {u"plain", u"<a & \"b\">", u"   ", u" edge ", u"\u00e9\u4e2d", u"x]]>y"};
  CXmlBasicSet set(u"Values");
  int n = 0;
  // Items are named V0 to V5, which leaves n at 6, the count expected of the copy.
  for (const std::u16string& value : values) set.SetItem(u"V" + std::u16string(1, u'0' + n++), value);

  const Reparsed copy(set);
  EXPECT_EQ(copy.Count(), n);
  n = 0;
  for (const std::u16string& value : values) {
    CBstr read;
    EXPECT_TRUE(copy.GetItem(u"V" + std::u16string(1, u'0' + n++), read));
    EXPECT_EQ(read.Str(), value) << qv::text::Utf16ToUtf8(value);
  }
}

TEST(XmlBasicSet, VariantValuesAreStoredAsText) {
  CXmlBasicSet set;
  VARIANT number{};
  number.vt = VT_I4;
  number.lVal = 42;
  set.SetItem(u"n", number);
  set.AddItem(u"m", number);
  CBstr read;
  EXPECT_TRUE(set.GetItem(u"n", read));
  EXPECT_EQ(read, u"42");
  EXPECT_TRUE(set.GetItem(u"m", read));
  EXPECT_EQ(read, u"42");
}

TEST(XmlBasicSet, MissingItemsLeaveTheOutTextAlone) {
  CXmlBasicSet set;
  set.SetItem(u"a", u"1");
  CBstr read(u"kept");
  EXPECT_FALSE(set.GetItem(u"b", read));
  EXPECT_EQ(read, u"kept");
  CXmlBasicSet subset(u"Kept");
  subset.SetItem(u"k", u"v");
  EXPECT_FALSE(set.GetSubSet(u"b", subset));
  // The output set still holds its own item k, so a failed lookup does not empty it.
  EXPECT_EQ(subset.Count(), 1);
}

TEST(XmlBasicSet, AddItemAppendsSectionsAndSetItemReplacesThemAll) {
  CXmlBasicSet set;
  set.AddItem(u"a", u"first");
  set.AddItem(u"a", u"second");
  // Count goes by item, not by section: two additions under one name make one item.
  EXPECT_EQ(set.Count(), 1);
  const std::string xml = Xml(set);
  EXPECT_NE(xml.find("<![CDATA[first]]>"), std::string::npos) << xml;
  EXPECT_NE(xml.find("<![CDATA[second]]>"), std::string::npos) << xml;
  CBstr read;
  EXPECT_TRUE(Reparsed(set).GetItem(u"a", read));
  // Reading yields the first section only, not the two joined.
  EXPECT_EQ(read, u"first");

  set.SetItem(u"a", u"only");
  EXPECT_EQ(Xml(set).find("CDATA"), std::string::npos);
  EXPECT_TRUE(set.GetItem(u"a", read));
  EXPECT_EQ(read, u"only");
  set.SetItem(u"a", u"");
  // An item set to empty text still exists, unlike a missing one, for which GetItem returns false.
  EXPECT_TRUE(set.GetItem(u"a", read));
  EXPECT_EQ(read, u"");
}

TEST(XmlBasicSet, NestedSetsAreCopiedInAndOut) {
  CXmlBasicSet columns(u"ColumnNames");
  columns.SetItem(u"Col0", u"Name");
  columns.SetItem(u"Col1", u"Size");
  CXmlBasicSet headers(u"Headers");
  headers.AppendSet(columns);
  CXmlBasicSet table;
  table.AppendSet(headers);
  columns.SetItem(u"Col2", u"late");  // the copy in the table stays as it was

  CXmlBasicSet gotHeaders;
  ASSERT_TRUE(Reparsed(table).GetSubSet(u"Headers", gotHeaders));
  CXmlBasicSet gotColumns;
  ASSERT_TRUE(gotHeaders.GetSubSet(u"ColumnNames", gotColumns));
  EXPECT_EQ(gotColumns.Count(), 2);
  CBstr read;
  EXPECT_TRUE(gotColumns.GetItem(u"Col1", read));
  EXPECT_EQ(read, u"Size");
  EXPECT_NE(Xml(gotColumns).find("<ColumnNames>"), std::string::npos);

  // Into itself, and a set appended to itself.
  ASSERT_TRUE(gotHeaders.GetSubSet(u"ColumnNames", gotHeaders));
  // Source and target are the same object here, so the nested set has to be copied out before the
  // target's content is replaced.
  EXPECT_EQ(gotHeaders.Count(), 2);
  gotHeaders.AppendSet(gotHeaders);
  // Col0 and Col1 plus the appended ColumnNames make 3; the nested copy has 2 because it was taken
  // before the append.
  EXPECT_EQ(gotHeaders.Count(), 3);
  CXmlBasicSet inner;
  ASSERT_TRUE(gotHeaders.GetSubSet(u"ColumnNames", inner));
  EXPECT_EQ(inner.Count(), 2);
}

TEST(XmlBasicSet, TextThatDoesNotParseThrows1004AndLeavesNoDocument) {
  const std::u16string bad[] = {u"", u"<a>", u"<a></b>", u"not xml", u"<a x=1/>"};
  for (const std::u16string& text : bad) {
    const std::string shown = qv::text::Utf16ToUtf8(text);
    CXmlBasicSet set;
    // An item is stored first so that the checks below show a failed parse discarding the earlier
    // content too.
    set.SetItem(u"a", u"1");
    try {
      set.Parse(text);
      // Without this a parse that succeeds would skip the catch block and its checks unnoticed.
      ADD_FAILURE() << "parsed: " << shown;
    } catch (const CGenException& error) {
      EXPECT_EQ(error.Code(), 1004) << shown;
      EXPECT_EQ(error.Message(), u"XMLSet passed Xml not valid");
    }
    EXPECT_FALSE(set.HasDocument());
    EXPECT_TRUE(set.GetXml().IsEmpty());
    CBstr read;
    EXPECT_FALSE(set.GetItem(u"a", read));
    EXPECT_EQ(set.Count(), 0);
    // Nothing to add to: refused rather than dropped.
    EXPECT_EQ(ThrownCode([&] { set.SetItem(u"a", u"2"); }), 1004) << shown;
    EXPECT_EQ(ThrownCode([&] { set.AppendSet(CXmlBasicSet()); }), 1004) << shown;
    // SetTag starts a new document where SetItem and AppendSet are refused, so the set can be used
    // again.
    set.SetTag(u"Again");
    EXPECT_TRUE(set.HasDocument());
  }
}

TEST(XmlBasicSet, ParsedTextKeepsItsOwnRoot) {
  CXmlBasicSet set;
  set.Parse(u"<?xml version=\"1.0\"?><Root><a>1</a><b><c>2</c></b></Root>");
  // Only the root's direct children count: a and b, but not c inside b.
  EXPECT_EQ(set.Count(), 2);
  EXPECT_NE(Xml(set).find("<Root>"), std::string::npos);
  CXmlBasicSet b;
  ASSERT_TRUE(set.GetSubSet(u"b", b));
  CBstr read;
  EXPECT_TRUE(b.GetItem(u"c", read));
  EXPECT_EQ(read, u"2");
  // An item holding a nested set has no text of its own.
  EXPECT_TRUE(set.GetItem(u"b", read));
  // The variable held 2 from the read above, so the empty result shows it was overwritten.
  EXPECT_EQ(read, u"");
}

TEST(XmlBasicSet, WrittenTextIsIndentedByTwoBlanks) {
  CXmlBasicSet inner(u"In");
  inner.SetItem(u"v", u"1");
  CXmlBasicSet set;
  set.AppendSet(inner);
  const std::string xml = Xml(set);
  // Depth sets the indent: In, one level below the root, gets two blanks and v gets four.
  EXPECT_NE(xml.find("\n  <In>\n    <v>1</v>\n  </In>\n"), std::string::npos) << xml;
}

}  // namespace
