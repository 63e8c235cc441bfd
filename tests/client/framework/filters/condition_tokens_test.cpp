/*
 * Checks how a filter condition is cut into tokens and how a path is turned into such a condition.
 * Two tables drive ParseLogicalExpression: one pairs texts with the exact tokens expected and a
 * result of 0, the other pairs texts with an error code. Each row starts with an empty token
 * vector, so no row sees another's tokens. The last test feeds what PathCondition builds back into
 * the parser, which holds both functions to the same rule about carets.
 */
#include "client/framework/filters/condition_tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/framework/filters/condition_text.h"

namespace {

using qv::filters::ParseLogicalExpression;
using Tokens = std::vector<std::u16string>;

struct SplitCase {
  const char16_t* text;
  // When true, a caret opens a path that runs to the next caret, blanks and backslashes included,
  // and a [+] or [-] right after it stays in the same token.
  bool takesPaths;
  Tokens tokens;
};

TEST(ConditionTokensTest, SplitsConditionsIntoTokens) {
  const SplitCase cases[] = {
      {u"", false, {}},
      {u"  \t ", false, {}},
      {u"Open Or Fixed", false, {u"Open", u"Or", u"Fixed"}},
      {u"a\tb\r\nc", false, {u"a", u"b", u"c"}},
      // The parenthesis that ends a word goes with it.
      {u"abc(def)", false, {u"abc", u"def"}},
      {u"a)", false, {u"a"}},
      {u"a (b OR c) d", false, {u"a", u"(b OR c)", u"d"}},
      {u"(a ')' (b))", false, {u"(a ')' (b))"}},
      {u"AND(x) or(y) not(z)", false, {u"AND", u"(x)", u"or", u"(y)", u"not", u"(z)"}},
      {u"LIKE abc", false, {u"LIKE ", u"abc"}},
      {u"like  abc", false, {u"like ", u"abc"}},
      {u">=5 <=6 <>7 =8 >9 <1", false, {u">=", u"5", u"<=", u"6", u"<>", u"7", u"=", u"8", u">", u"9", u"<", u"1"}},
      {u"'it\\'s' \"a \\\"b\" c", false, {u"'it\\'s'", u"\"a \\\"b\"", u"c"}},
      {u"^Root\\A b^[+] c", true, {u"^Root\\A b^[+]", u"c"}},
      {u"^Root^[-]", true, {u"^Root^[-]"}},
      {u"^Root^", true, {u"^Root^"}},
      // Without paths a caret is part of a word.
      {u"^Root", false, {u"^Root"}},
  };
  for (const SplitCase& c : cases) {
    Tokens tokens;
    EXPECT_EQ(ParseLogicalExpression(c.text, c.takesPaths, tokens), 0);
    // Tokens keep their quotes and escaping backslashes. LIKE keeps one trailing blank however
    // many follow it: two blanks in "like  abc" still give "like " and "abc".
    EXPECT_EQ(tokens, c.tokens);
  }
}

struct FailCase {
  const char16_t* text;
  bool takesPaths;
  // An open quote hides a parenthesis behind it, so "(a ')" reports the quote and not the
  // parenthesis. Inside parentheses an unclosed apostrophe gives kMissingQuote, outside them
  // kMissingApostrophe.
  int code;
};

TEST(ConditionTokensTest, ReportsUnbalancedText) {
  const FailCase cases[] = {
      {u")", false, qv::filters::kUnbalancedParentheses},
      {u"a )b", false, qv::filters::kUnbalancedParentheses},
      {u"(a", false, qv::filters::kUnbalancedParentheses},
      {u"(a ')", false, qv::filters::kMissingQuote},
      {u"(a \")", false, qv::filters::kMissingQuote},
      {u"\"abc", false, qv::filters::kMissingQuote},
      {u"'abc", false, qv::filters::kMissingApostrophe},
      {u"'abc\\'", false, qv::filters::kMissingApostrophe},
      {u"^Root", true, qv::filters::kMissingCaret},
      {u"a^b", true, qv::filters::kMissingCaret},
      {u"^Root^[x]", true, qv::filters::kBadPathAttribute},
  };
  for (const FailCase& c : cases) {
    Tokens tokens;
    EXPECT_EQ(ParseLogicalExpression(c.text, c.takesPaths, tokens), c.code);
  }
}

}  // namespace

// A path's condition is one path token whatever the path holds, or it is
// refused: a caret would end the path early and let the rest read as more
// of the condition.
TEST(ConditionTokensTest, APathConditionIsOnePathTokenOrRefused) {
  const struct {
    const char16_t* path;
    bool accepted;
  } cases[] = {
      {u"Subject\\A", true},
      {u"", true},
      {u"Subject\\it's \"B\" (old) OR C", true},
      {u"Subject\\A[+]", true},
      {u"Subject\\A^ OR ^Subject\\B", false},
      {u"Subject\\A^[+]", false},
      {u"^", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::u16string(c.path).size());
    // Starts with text in it, so a refused path shows that PathCondition empties its output.
    std::u16string value = u"left over";
    ASSERT_EQ(qv::filters::PathCondition(c.path, value), c.accepted);
    if (!c.accepted) {
      EXPECT_TRUE(value.empty());
      continue;
    }
    // An empty path gives ^^, which must also read back as one token.
    EXPECT_EQ(value, u"^" + std::u16string(c.path) + u"^");
    std::vector<std::u16string> tokens;
    ASSERT_EQ(qv::filters::ParseLogicalExpression(value, true, tokens), 0);
    EXPECT_EQ(tokens, std::vector<std::u16string>{value});
  }
}
