#pragma once
// Splits a column condition into its tokens: groups in parentheses, quoted
// texts, tree paths between carets, the keywords AND, OR, Not and "LIKE ",
// the comparison operators and words.
#include <string>
#include <string_view>
#include <vector>

namespace qv::filters {

// Failures of the split.
inline constexpr int kUnbalancedParentheses = -1;
inline constexpr int kMissingCaret = -3;
inline constexpr int kMissingQuote = -4;
inline constexpr int kMissingApostrophe = -5;
inline constexpr int kBadPathAttribute = -6;

// 0 with the tokens, or one of the failures above. takesPaths: the column
// holds tree paths, so carets delimit tokens.
int ParseLogicalExpression(std::u16string_view text, bool takesPaths, std::vector<std::u16string>& tokens);

}  // namespace qv::filters
