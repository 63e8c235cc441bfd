// A field's transition rules for one group: the rules text read and
// written, the set's and the rules' change marks, removal.
#include "client/entities/customization/permissions/transition_rules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qv::customization::CTransitionRules;

std::vector<std::u16string> Pairs(const CTransitionRules& rules) {
  std::vector<std::u16string> pairs;
  for (LONG i = 1; i <= rules.Count(); ++i) {
    pairs.push_back(rules.Rule(i)->SourceValue().Str() + u"|" + rules.Rule(i)->DestinationValue().Str());
  }
  return pairs;
}

TEST(TransitionRules, RulesTexts) {
  struct Case {
    const char16_t* text;
    std::vector<std::u16string> pairs;
  };
  const Case cases[] = {
      {u"a,b\r\nc,d", {u"a|b", u"c|d"}},
      {u"a,b,c", {u"a|b,c"}},  // the source ends at the first comma
      {u"abc", {}},
      {u"", {}},
      {u"a,b\n", {u"a|b"}},
      // A line without a comma is no rule, and is not paired with the
      // next line.
      {u"x\ny,z", {u"y|z"}},
      {u"a,b\nnone\nc,", {u"a|b", u"c|"}},
  };
  for (const Case& c : cases) {
    CTransitionRules rules(CBstr(u"BUG"), CBstr(u"BG_STATUS"), 3);
    ASSERT_EQ(rules.LoadRules(CBstr(c.text), true), S_OK);
    EXPECT_EQ(Pairs(rules), c.pairs) << std::u16string_view(c.text).size();
    EXPECT_FALSE(rules.Updated());
  }
}

TEST(TransitionRules, ChangeMarksAndTheWrittenText) {
  CTransitionRules rules(CBstr(u"BUG"), CBstr(u"BG_STATUS"), 3);
  ASSERT_EQ(rules.LoadRules(CBstr(u"New,Open\nOpen,Fixed"), true), S_OK);
  EXPECT_FALSE(rules.Updated());
  // A rule's mark shows through the set's, and the set's own mark does not
  // clear it.
  rules.Rule(2)->SetSourceValue(CBstr(u"Reopened"));
  rules.SetUpdated(false);
  EXPECT_TRUE(rules.Updated());
  EXPECT_EQ(rules.RulesText().Str(), u"New,Open\nReopened,Fixed");

  const auto added = rules.AddRule();
  EXPECT_EQ(added->SourceValue().Str(), u"$ANY");
  EXPECT_EQ(added->DestinationValue().Str(), u"$ANY");
  EXPECT_TRUE(added->Updated());
  // "$ANY" to "$ANY" lets every change pass.
  EXPECT_TRUE(rules.Allows(CBstr(u"x"), CBstr(u"y")));

  // Loading again without clearing appends.
  ASSERT_EQ(rules.LoadRules(CBstr(u"p,q"), false), S_OK);
  EXPECT_EQ(rules.Count(), 4);
}

TEST(TransitionRules, Removal) {
  CTransitionRules rules(CBstr(u"BUG"), CBstr(u"BG_STATUS"), 3);
  ASSERT_EQ(rules.LoadRules(CBstr(u"a,b\nc,d\na,b"), true), S_OK);
  EXPECT_EQ(rules.RemoveAt(0), E_INVALIDARG);
  EXPECT_EQ(rules.RemoveAt(4), E_INVALIDARG);
  EXPECT_FALSE(rules.Updated());
  const auto kept = rules.Rule(2);
  ASSERT_EQ(rules.RemoveAt(2), S_OK);
  EXPECT_TRUE(rules.Updated());
  EXPECT_EQ(kept->SourceValue().Str(), u"c");  // still valid for its holder
  // By values: texts with case, the allowed flag too; the first match goes.
  rules.SetUpdated(false);
  rules.RemoveMatching(CBstr(u"A"), CBstr(u"b"), false);
  EXPECT_EQ(rules.Count(), 2);
  EXPECT_TRUE(rules.Updated());  // even when nothing matched
  rules.RemoveMatching(CBstr(u"a"), CBstr(u"b"), true);
  EXPECT_EQ(rules.Count(), 2);
  rules.RemoveMatching(CBstr(u"a"), CBstr(u"b"), false);
  EXPECT_EQ(rules.Count(), 1);
}

}  // namespace
