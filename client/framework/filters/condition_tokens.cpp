/*
 * Cuts a condition into tokens from left to right, one token per turn of the loop in
 * ParseLogicalExpression, with helpers that measure quoted texts, groups and paths. A group comes
 * out whole, parentheses included, and its inside is not split here. On a failure the code is
 * returned at once and the tokens found so far stay in the vector.
 */
#include "client/framework/filters/condition_tokens.h"

#include <algorithm>

#include "platform/text/case.h"

namespace qv::filters {
namespace {

constexpr std::size_t npos = std::u16string_view::npos;

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
bool IsQuote(char16_t c) { return c == u'\'' || c == u'"'; }

bool StartsNoCase(std::u16string_view text, std::u16string_view word) {
  return text.size() >= word.size() && qv::text::EqualsNoCase(text.substr(0, word.size()), word);
}

// The position of the next `quote` from `from` that has no backslash in
// front of it.
std::size_t ClosingQuote(std::u16string_view text, std::size_t from, char16_t quote) {
  for (std::size_t i = from; i < text.size(); ++i) {
    // Looks one character back, so `from` must be at least 1; the callers start just after the
    // opening quote.
    if (text[i] == quote && text[i - 1] != u'\\') return i;
  }
  return npos;
}

// The length of the group at the start of text, or a failure.
int GroupLength(std::u16string_view text, std::size_t& length) {
  // The parenthesis at position 0 is already counted, so the scan starts at 1. For "(a (b))" the
  // depth goes 2, 1, 0 and the length is 7.
  int depth = 1;
  for (std::size_t i = 1; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (IsQuote(c)) {
      const std::size_t close = ClosingQuote(text, i + 1, c);
      if (close == npos) return kMissingQuote;
      // Jumps over the quoted text, so that parentheses inside it do not change the depth.
      i = close;
    } else if (c == u'(') {
      ++depth;
    } else if (c == u')' && --depth == 0) {
      length = i + 1;
      return 0;
    }
  }
  return kUnbalancedParentheses;
}

int PathLength(std::u16string_view text, std::size_t& length) {
  const std::size_t close = text.find(u'^', 1);
  if (close == npos) return kMissingCaret;
  const std::u16string_view after = text.substr(close + 1);
  if (after.starts_with(u"[+]") || after.starts_with(u"[-]")) {
    // The mark belongs to the token: in "^ab^[+]" the closing caret is at 3 and the length is 7.
    length = close + 4;
  } else if (after.starts_with(u"[")) {
    return kBadPathAttribute;
  } else {
    length = close + 1;
  }
  return 0;
}

}  // namespace

int ParseLogicalExpression(std::u16string_view text, bool takesPaths, std::vector<std::u16string>& tokens) {
  tokens.clear();
  for (;;) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    if (text.empty()) return 0;
    const char16_t first = text.front();
    std::size_t length = 0;   // of the token
    std::size_t consumed = 0;  // of the text, when more than the token
    if (first == u')') return kUnbalancedParentheses;
    if (first == u'(') {
      if (const int failure = GroupLength(text, length)) return failure;
    } else if (IsQuote(first)) {
      const std::size_t close = ClosingQuote(text, 1, first);
      if (close == npos) return first == u'"' ? kMissingQuote : kMissingApostrophe;
      length = close + 1;
    } else if (first == u'^' && takesPaths) {
      if (const int failure = PathLength(text, length)) return failure;
    } else if (StartsNoCase(text, u"AND(") || StartsNoCase(text, u"Not(")) {
      // The parenthesis is needed to recognise the keyword but stays in the text, where it opens
      // the group that is the next token.
      length = 3;
    } else if (StartsNoCase(text, u"OR(")) {
      length = 2;
    } else if (StartsNoCase(text, u"LIKE ")) {
      // The blank is part of this token, unlike the blank after a word.
      length = 5;
    } else if (text.starts_with(u">=") || text.starts_with(u"<=") || text.starts_with(u"<>")) {
      // Two-character operators are tested before the single ones, or ">=" would come out as ">"
      // and "=".
      length = 2;
    } else if (first == u'=' || first == u'>' || first == u'<') {
      length = 1;
    } else {
      if (takesPaths && std::count(text.begin(), text.end(), u'^') % 2 != 0) return kMissingCaret;
      const std::size_t end = text.find_first_of(u" \n\r\t()");
      length = end == npos ? text.size() : end;
      // The blank that ends a word goes with it but not into the token: "abc def" gives length 3
      // and consumed 4.
      consumed = end == npos ? length : end + 1;
    }
    tokens.emplace_back(text.substr(0, length));
    // The other branches leave consumed at 0, so length counts there. Length is at least 1 in each
    // branch, which is what ends the loop.
    text.remove_prefix(std::max(length, consumed));
  }
}

}  // namespace qv::filters
