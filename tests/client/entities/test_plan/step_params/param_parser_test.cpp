// The parameter parser: references found in plain and HTML texts, types,
// prefixes, the entries kept across parses, values and the replacement of
// references by them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/entities/test_plan/step_params/param_parser.h"

namespace {

using qv::test_plan::CParamParser;
using qv::test_plan::MarkerChoice;
using qv::test_plan::ParamEntry;
using qv::test_plan::ParserSettings;

// With markers chosen by the text, the configured pair doesn't decide: the HTML markers are set
// here, yet plain texts below are still searched for <<< and >>>. A maxLength of -1 sets no limit
// on names, and whole false keeps the outermost brackets around a replaced value.
ParserSettings ByText(LONG maxLength = -1, bool whole = false) {
  ParserSettings settings;
  settings.maxNameLength = maxLength;
  settings.startMarker = qv::test_plan::kHtmlStart;
  settings.endMarker = qv::test_plan::kHtmlEnd;
  settings.typeSeparator = u"?";
  settings.defaultType = u"Text";
  settings.wholeReplacement = whole;
  settings.markers = MarkerChoice::kByText;
  return settings;
}

// "type:name" of each entry, in order.
std::vector<std::u16string> Found(const CParamParser& parser) {
  std::vector<std::u16string> found;
  // An entry without a type comes out as ":name". The default type "Text" is not filled in by a
  // parse, so "<<<Address>>>" is expected as ":Address".
  for (const ParamEntry& entry : parser.Entries()) found.push_back(entry.type + u":" + entry.name);
  return found;
}

struct ParseCase {
  const char* what;
  std::u16string text;
  LONG maxLength;
  std::u16string prefix;
  std::vector<std::u16string> found;
};

TEST(ParamParser, FindsReferences) {
  const ParseCase cases[] = {
      {"type and name", u"Enter <<<Text?Address>>> here", -1, u"", {u"Text:Address"}},
      {"no type", u"<<<Address>>>", -1, u"", {u":Address"}},
      {"inner blanks stay", u"<<< Text ? Address >>>", -1, u"", {u"Text : Address"}},
      {"first separator splits", u"<<<a?b?c>>>", -1, u"", {u"a:b?c"}},
      {"last start marker opens", u"<<<a <<<b>>>", -1, u"", {u":b"}},
      {"plain markers in HTML are text", u"<HTML><<<a>>></HTML>", -1, u"", {}},
      {"escaped markers in HTML", u" <html>&lt;&lt;&lt;a&gt;&gt;&gt;", -1, u"", {u":a"}},
      {"HTML by its end", u"&lt;&lt;&lt;b&gt;&gt;&gt;</Html> ", -1, u"", {u":b"}},
      {"escaped markers in plain text", u"&lt;&lt;&lt;a&gt;&gt;&gt;", -1, u"", {}},
      {"empty name skipped", u"<<<  >>> <<<x?>>> <<<c>>>", -1, u"", {u":c"}},
      {"name of the limit", u"<<<abcdefghij>>>", 10, u"", {u":abcdefghij"}},
      {"name over the limit", u"<<<abcdefghijk>>> <<<b>>>", 10, u"", {u":b"}},
      {"prefix", u"<<<Address>>> <<<[Current Day]>>>", -1, u"12", {u":12~Address", u":[Current Day]"}},
      {"one entry per name", u"<<<Name>>> <<<NAME>>> <<<name>>>", -1, u"", {u":Name"}},
      {"no end marker", u"<<<a>>> <<<b", -1, u"", {u":a"}},
      {"end before start", u">>> a <<<", -1, u"", {}},
  };
  // Each case needs a fresh parser, because entries outlive a parse and would show up in the next
  // case. The limit is inclusive: with 10, the ten letters of "abcdefghij" pass, while the eleven
  // of "abcdefghijk" are skipped and the scan goes on to "b". A prefix is joined with "~", but not
  // to a predefined name such as "[Current Day]".
  for (const ParseCase& c : cases) {
    CParamParser parser;
    parser.Configure(ByText(c.maxLength));
    parser.ParseText(c.text, {}, false, c.prefix);
    EXPECT_EQ(Found(parser), c.found) << c.what;
  }
}

TEST(ParamParser, KeepsOnlyTheNamesOfTheLastParse) {
  CParamParser parser;
  parser.Configure(ByText());
  parser.ParseText(u"<<<a>>> <<<b>>>", {}, false, {});
  parser.SetParamValue(u"b", u"2");
  // Even without accumulating, a blank text and an empty one leave "a" and "b" in place, although
  // neither is named.
  parser.ParseText(u"  ", u"", false, {});
  EXPECT_EQ(Found(parser), (std::vector<std::u16string>{u":a", u":b"})) << "empty texts remove nothing";
  // "a" is no longer named and goes. "B" matches the kept "b", which keeps its first spelling and
  // its value, and "c" is added after it.
  parser.ParseText(u"<<<B>>> <<<c>>>", {}, false, {});
  ASSERT_EQ(Found(parser), (std::vector<std::u16string>{u":b", u":c"}));
  EXPECT_EQ(parser.FindParam(u"b")->value, u"2") << "a kept entry keeps its value";
  // Accumulating gathers the parameters of two texts.
  parser.ParseText(u"<<<d>>>", u"<<<e>>>", true, {});
  EXPECT_EQ(Found(parser), (std::vector<std::u16string>{u":b", u":c", u":d", u":e"}));
  // Names of either text keep their entries, in their order, new ones after them.
  parser.ParseText(u"<<<E>>> <<<f>>> <<<e>>>", u"<<<c>>>", false, {});
  // Before this parse the entries are b, c, d, e. Neither text names "b" or "d", so they go; "c"
  // and "e" stay in their old order although the first text starts with "E", and the second "e"
  // adds nothing.
  EXPECT_EQ(Found(parser), (std::vector<std::u16string>{u":c", u":e", u":f"}));
  ASSERT_NE(parser.FindParam(u"F"), nullptr);
  EXPECT_EQ(parser.FindParam(u"F")->name, u"f");
  EXPECT_EQ(parser.FindParam(u"b"), nullptr);
}

TEST(ParamParser, TypesAndValuesOfEntries) {
  CParamParser parser;
  parser.Configure(ByText());
  ParamEntry& entry = parser.AddOrFindParam(u"p", u"");
  // The flag is cleared by hand before each step, so that the next check shows what that step
  // alone did.
  entry.modified = false;
  parser.AddOrFindParam(u"P", u"Number");
  EXPECT_EQ(entry.type, u"Number");
  EXPECT_TRUE(entry.modified) << "an empty type takes the given one";
  entry.modified = false;
  parser.AddOrFindParam(u"p", u"Other");
  EXPECT_EQ(entry.type, u"Number");
  EXPECT_FALSE(entry.modified);

  parser.SetParamValue(u"p", u"abc");
  EXPECT_TRUE(entry.hasValue);
  entry.modified = false;
  parser.SetParamValue(u"p", u"ABC");
  EXPECT_EQ(entry.value, u"abc") << "a change of case alone keeps the value";
  EXPECT_FALSE(entry.modified);
  parser.ClearParamValue(u"p");
  EXPECT_FALSE(entry.hasValue);
  EXPECT_TRUE(entry.value.empty());
  EXPECT_TRUE(entry.modified);
  // Clearing an unknown name adds no entry, whereas setting a value for one does, as the next call
  // shows.
  parser.ClearParamValue(u"missing");
  EXPECT_EQ(parser.Count(), 1U);
  parser.SetParamValue(u"new", u"1");
  ASSERT_EQ(parser.Count(), 2U);
  EXPECT_TRUE(parser.At(1).modified);
}

// The member resolved is the expected return value: false as soon as one reference stays for want
// of an entry or a value, even if others were replaced.
struct ReplaceCase {
  const char* what;
  std::u16string text;
  bool whole;
  std::u16string prefix;
  std::u16string replaced;
  bool resolved;
};

TEST(ParamParser, ReplacesReferences) {
  const ReplaceCase cases[] = {
      {"whole", u"Go to <<<url>>> now", true, u"", u"Go to x now", true},
      {"keeps the outer brackets", u"Go to <<<url>>> now", false, u"", u"Go to <x> now", true},
      {"typed reference", u"<<<Text?url>>>", true, u"", u"x", true},
      {"unknown stays", u"<<<url>>> <<<other>>>", true, u"", u"x <<<other>>>", false},
      {"no value stays", u"[<<<empty>>>]", true, u"", u"[<<<empty>>>]", false},
      {"last start marker opens", u"<<<a <<<url>>>", true, u"", u"<<<a x", true},
      {"prefix names the entry", u"<<<url>>>", true, u"7", u"y", true},
      {"adjacent references", u"<<<url>>><<<url>>>", false, u"", u"<x><x>", true},
      {"value with markers is not parsed again", u"<<<loop>>>!", true, u"", u"<<<url>>>!", true},
      {"HTML value as plain text", u"<<<html>>>", true, u"", u"a<b", true},
  };
  for (const ReplaceCase& c : cases) {
    CParamParser parser;
    parser.Configure(ByText(-1, c.whole));
    // A plain text chooses the plain markers.
    parser.ParseText(u"plain", {}, false, {});
    // Values must be set after the parse above, since a parse of non-blank text that doesn't
    // accumulate drops the entries it doesn't name. "other" gets no entry and "empty" an entry
    // without a value, the two ways a reference can stay unresolved.
    parser.SetParamValue(u"url", u"x");
    // With prefix "7", the reference "<<<url>>>" looks up "7~url" and gives "y", not the "x" of
    // the bare name.
    parser.SetParamValue(u"7~url", u"y");
    parser.AddOrFindParam(u"empty", u"");
    // If replaced text were scanned again, this value would end as "x" instead of "<<<url>>>".
    parser.SetParamValue(u"loop", u"<<<url>>>");
    parser.SetParamValue(u"html", u"a&lt;b");
    std::u16string text = c.text;
    EXPECT_EQ(parser.ReplaceParameters(text, c.prefix), c.resolved) << c.what;
    EXPECT_EQ(text, c.replaced) << c.what;
  }
}

// "abcd" has four letters against a limit of three, so it counts as ordinary text: it stays as
// written and, unlike an unknown name within the limit, doesn't turn the result false.
TEST(ParamParser, NamesOverTheLimitAreLeftResolved) {
  CParamParser parser;
  parser.Configure(ByText(3, true));
  parser.ParseText(u"<<<abcd>>> <<<ab>>>", {}, false, {});
  parser.SetParamValue(u"ab", u"1");
  std::u16string text = u"<<<abcd>>> <<<ab>>>";
  EXPECT_TRUE(parser.ReplaceParameters(text, {}));
  EXPECT_EQ(text, u"<<<abcd>>> 1");
}

TEST(ParamParser, ConfiguredMarkersHold) {
  ParserSettings settings = ByText();
  settings.startMarker = u"<%";
  settings.endMarker = u"%>";
  settings.markers = MarkerChoice::kConfigured;
  CParamParser parser;
  parser.Configure(settings);
  parser.ParseText(u"<%a%> <<<b>>>", {}, false, {});
  EXPECT_EQ(Found(parser), (std::vector<std::u16string>{u":a"}));
  // The same parser is configured anew while it still holds "a", so a count of 0 shows both that
  // nothing is found and that the old entry is dropped.
  settings.startMarker.clear();
  parser.Configure(settings);
  parser.ParseText(u"<%a%>", {}, false, {});
  EXPECT_EQ(parser.Count(), 0U) << "an empty marker finds nothing";
}

TEST(ParamParser, PredefinedNames) {
  // No Configure call is needed here: the predefined names don't depend on the settings, and they
  // match in any case, brackets included.
  CParamParser parser;
  EXPECT_TRUE(parser.IsPredefinedName(u"[current time]"));
  EXPECT_TRUE(parser.IsPredefinedName(u"[CURRENT DAY]"));
  EXPECT_FALSE(parser.IsPredefinedName(u"[Current Week]"));
}

}  // namespace
