/*
 * Turns a column condition into its converted form token by token. The condition is split into
 * tokens and one loop walks them, keeping in a few flags what may come next. A value passes first
 * through CheckFilterValue, which settles keywords, quoting and paths; only one that is still
 * ordinary goes on to ConvertValue and the column's converter. A token in parentheses goes through
 * the same walk by recursion. Tokens are rewritten in place and joined at the end, so the caller's
 * result is written only on success.
 */
#include "client/framework/filters/condition_check.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "client/framework/filters/condition_errors.h"
#include "client/framework/filters/condition_text.h"
#include "client/framework/filters/condition_tokens.h"
#include "client/framework/filters/date_keywords.h"
#include "platform/text/case.h"

namespace qv::filters {
namespace {

constexpr std::size_t npos = std::u16string::npos;

bool Is(std::u16string_view token, std::u16string_view word) { return qv::text::EqualsNoCase(token, word); }
bool IsQuote(char16_t c) { return c == u'\'' || c == u'"'; }

bool IsOperator(std::u16string_view token) {
  return token == u"=" || token == u">" || token == u"<" || token == u">=" || token == u"<=" || token == u"<>";
}

// The size test lets callers cut out the inside with substr(1, size - 2): "[]" gives an empty
// inside, and a lone "[" is refused.
bool InBrackets(std::u16string_view value) { return value.size() >= 2 && value.front() == u'[' && value.back() == u']'; }

std::u16string Unquoted(std::u16string value) {
  UnquoteValue(value);
  return value;
}

std::u16string_view Trimmed(std::u16string_view text) {
  while (!text.empty() && text.front() == u' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == u' ') text.remove_suffix(1);
  return text;
}

// The tokens ">" and "5" become "> 5" whatever blanks stood between them in the input.
CBstr Joined(const std::vector<std::u16string>& tokens) {
  std::u16string text;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (i) text += u' ';
    text += tokens[i];
  }
  return CBstr(std::move(text));
}

// Without field metadata every property reads as empty, so the checks built on it do not apply.
CBstr Property(const ColumnContext& context, const char16_t* name) {
  return context.fields ? context.fields->Property(context.column, CBstr(name)) : CBstr();
}

// The value is well enclosed in quotes; the caret of a path attribute that
// ends the value counts as its last character.
bool WellEnclosed(std::u16string_view value) {
  char16_t last = value.back();
  std::size_t attribute = std::min(value.find(u"^[+]"), value.find(u"^[-]"));
  if (attribute != npos && attribute + 4 == value.size()) last = value[attribute];
  return IsQuote(value.front()) && value.front() == last;
}

// A converted value must stay one value of the condition: whatever the
// conversion made of it, it may not become a keyword, an operator, a group
// or several words. Date and number texts (digits, "-", ":", "/", ".",
// blanks) are left as the server reads them, date and time apart.
void KeepOneValue(std::u16string& value, const ColumnContext& context) {
  // "2024-01-15 10:30" leaves here unquoted although it holds a blank; a blank at either end sends
  // the value on to the token test.
  if (!value.empty() && value.find_first_not_of(u"0123456789-:/. ") == npos && value.front() != u' ' &&
      value.back() != u' ') {
    return;
  }
  // The value is split as a condition would be and must come back as one identical token. An
  // unquoted AND would pass that test, so keywords, operators and groups are ruled out separately.
  std::vector<std::u16string> tokens;
  const bool single = ParseLogicalExpression(value, TakesPaths(context), tokens) == 0 && tokens.size() == 1 &&
                      tokens.front() == value;
  const std::u16string_view token = value;
  if (single && !IsOperator(token) && !Is(token, u"AND") && !Is(token, u"OR") && !Is(token, u"Not") &&
      token.front() != u'(') {
    return;
  }
  value = QuoteValue(value);
}

}  // namespace

HRESULT CheckFilterValue(std::u16string& value, const ColumnContext& context, ValueKind& kind) {
  kind = ValueKind::kOrdinary;
  // 1. Quotes inside the value are allowed only in a quoted value.
  std::optional<std::pair<UINT, std::u16string>> heldError;
  // The search starts at position 1 because a quote in front may open a quoted value. When both
  // kinds of quote occur inside, the double quote decides the message.
  if (value.find_first_of(u"'\"", 1) != npos && !WellEnclosed(value)) {
    const UINT message = value.find(u'"', 1) != npos ? 340 : 339;
    // A value that starts with a caret may still prove to be a path, where quotes are allowed, so
    // its error is held until the kind is known.
    if (value.front() != u'^') return RaiseConditionError(context, message, {value, QuoteValue(value)});
    heldError.emplace(message, value);
  }
  // 2. and 3.: keywords are looked for in the unquoted value.
  const bool quoted = UnquoteValue(value);
  if ((context.type == kDateType || context.type == kDateTimeType) && InBrackets(value)) {
    // Only the text between the brackets is looked up. A bracketed text that is no keyword stays
    // ordinary and goes to the converter.
    if (const auto keyword = FindDateKeyword(std::u16string_view(value).substr(1, value.size() - 2))) {
      value = u"[" + keyword->displayWord + u"]";
      kind = keyword->period ? ValueKind::kPeriod : ValueKind::kKeyword;
    }
  } else if (context.type == kUserListType && InBrackets(value) && !Is(value, u"[CurrentUser]")) {
    if (!context.fields) return E_POINTER;
    CBstr group;
    // "[ Testers ]" is looked up as "Testers", and the name handed back replaces the typed one.
    // [CurrentUser] skips this lookup and stays ordinary.
    const HRESULT hr = context.fields->UserGroupName(
        CBstr(Trimmed(std::u16string_view(value).substr(1, value.size() - 2))), group);
    if (FAILED(hr)) return hr;
    value = u"[" + group.Str() + u"]";
    kind = ValueKind::kKeyword;
  }
  // 4.
  if (quoted) value = QuoteValue(value);
  // 5. Paths of tree columns and list values of entity tables stay as they are.
  if (kind == ValueKind::kOrdinary) {
    const CBstr reference = Property(context, u"SF_REFERENCE_TABLE");
    const CBstr style = Property(context, u"SF_EDIT_STYLE");
    const bool treeCombo =
        !reference.IsEmpty() && qv::text::ToUpper(style.View()).find(u"TREECOMBO") != std::u16string::npos;
    if (IsTreeType(context.type) || treeCombo) {
      const bool caretEnds = value.size() >= 2 && value.front() == u'^' && value.back() == u'^';
      if (caretEnds || value.find(u"^[+]") != npos || value.find(u"^[-]") != npos) kind = ValueKind::kPath;
    }
    // The metadata pointer needs no test here: a reference table name can only have come from it.
    if (kind == ValueKind::kOrdinary && !reference.IsEmpty() && style.EqualsNoCase(CBstr(u"ListCombo")) &&
        context.fields->IsEntityTable(reference)) {
      kind = ValueKind::kKeyword;
    }
  }
  // 6.
  if (heldError && kind != ValueKind::kPath && kind != ValueKind::kKeyword) {
    return RaiseConditionError(context, heldError->first, {heldError->second, QuoteValue(heldError->second)});
  }
  return S_OK;
}

namespace {

// One ordinary value converted for the column.
HRESULT ConvertValue(std::u16string& value, const ColumnContext& context) {
  // Text columns keep the user's quotes and skip the converter, except the two entity type
  // columns. Those lose their quotes first, and KeepOneValue decides afterwards whether the
  // converted word needs them.
  if (context.type == kStringType || context.type == kMemoType) {
    if (!context.column.EqualsNoCase(CBstr(u"LN_ENTITY_TYPE")) && !context.column.EqualsNoCase(CBstr(u"RC_ENTITY_TYPE"))) {
      return S_OK;  // texts are compared as typed, quotes included
    }
    UnquoteValue(value);
    const HRESULT hr = context.converter->Convert(context.column, value, context);
    if (FAILED(hr)) return hr;
    KeepOneValue(value, context);
    return S_OK;
  }
  const bool quoted = UnquoteValue(value);
  const std::u16string typed = value;
  HRESULT hr = S_OK;
  if (!context.column.EqualsNoCase(CBstr(u"TC_TEST_ID"))) hr = context.converter->Convert(context.column, value, context);
  // The converter's result is overruled for wildcards. When it fails on "12*", a list-like column
  // keeps the typed text, while a tree or release-like column reports error 343. Release-like
  // columns come here even if the conversion succeeded; for other types the converter's error
  // stands.
  if ((FAILED(hr) || IsReleaseLikeType(context.type)) && typed.find(u'*') != npos) {
    if (IsListLikeType(context.type)) {
      hr = S_OK;
      value = typed;
    } else if (IsTreeType(context.type) || IsReleaseLikeType(context.type)) {
      return RaiseConditionError(context, 343, {typed});
    }
  }
  if (FAILED(hr)) return hr;
  // A value that came quoted is quoted again in any case; one that came bare gets quotes only if
  // the converted text needs them.
  if (quoted) {
    value = QuoteValue(value);
  } else {
    KeepOneValue(value, context);
  }
  return S_OK;
}

}  // namespace

HRESULT ConvertFieldCondition(std::u16string_view condition, const ColumnContext& context, CBstr& logical) {
  std::vector<std::u16string> tokens;
  if (const int failure = ParseLogicalExpression(condition, TakesPaths(context), tokens)) {
    return RaiseTokenError(context, failure);
  }
  // An unchecked condition returns before the converter is looked at, so it may have none. Groups
  // then stay single tokens with their inside unconverted.
  if (!context.check || tokens.empty()) {
    logical = Joined(tokens);
    return S_OK;
  }
  if (!context.converter) return E_POINTER;

  // With the tokens >, 5, AND, <, 10 the operator clears operandExpected, 5 sets lastWasValue, and
  // AND resets both for the next comparison. A second operator or a Not right after ">" is
  // therefore refused.
  bool operandExpected = true;
  bool lastWasValue = false;
  bool afterOperator = false;  // the token before is a comparison operator
  std::u16string lastOperator;
  std::u16string lastValue;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    std::u16string& token = tokens[i];
    const std::u16string previous = i ? tokens[i - 1] : std::u16string();
    // The flag is read and cleared in one step, so it holds for the one token right after an
    // operator.
    const bool followsOperator = std::exchange(afterOperator, false);
    if (Is(token, u"AND") || Is(token, u"OR")) {
      if (!lastWasValue) {
        return i == 0 ? RaiseConditionError(context, 337, {token}) : RaiseConditionError(context, 342, {token, previous});
      }
      operandExpected = true;
      lastWasValue = false;
      continue;
    }
    // Two values in a row usually mean a text with blanks that lacks quotes; the message shows
    // both joined, without their quotes.
    if (lastWasValue) {
      return RaiseConditionError(context, 338, {context.column.View(), Unquoted(lastValue) + u" " + Unquoted(token)});
    }
    if (Is(token, u"Not") || Is(token, u"LIKE ")) {
      if (!operandExpected) return RaiseConditionError(context, 342, {token, previous});
      continue;
    }
    if (IsOperator(token)) {
      if (!operandExpected) return RaiseConditionError(context, 342, {token, previous});
      lastOperator = token;
      operandExpected = false;
      afterOperator = true;
      continue;
    }
    // The token is overwritten below, so this copy lets a later message show what was typed.
    const std::u16string typed = token;
    if (token.front() == u'(') {
      if (followsOperator) return RaiseConditionError(context, 329, {lastOperator});
      const std::u16string_view inside = std::u16string_view(token).substr(1, token.size() - 2);
      if (inside.find_first_not_of(u" \t\r\n") == std::u16string_view::npos) return RaiseConditionError(context, 334);
      ColumnContext inner = context;
      // The permission for a period after "=" does not carry into a group; there "= [period]"
      // raises error 133.
      inner.allowPeriodAfterEquals = false;
      CBstr converted;
      const HRESULT hr = ConvertFieldCondition(inside, inner, converted);
      if (FAILED(hr)) return hr;
      token = u"(" + converted.Str() + u")";
    } else if (token.front() == u')') {
      // An empty quoted value skips this branch and its checks but still counts as a value below.
      return token.size() == 1 ? RaiseConditionError(context, 331) : RaiseConditionError(context, 332, {token});
    } else if (token != u"''" && token != u"\"\"") {
      // A wildcard goes only with equality: "> 12*" is refused.
      if (!lastOperator.empty() && lastOperator != u"=" && lastOperator != u"<>" && token.find(u'*') != npos) {
        return RaiseConditionError(context, 343, {lastOperator + u" " + token});
      }
      ValueKind kind = ValueKind::kOrdinary;
      HRESULT hr = CheckFilterValue(token, context, kind);
      if (FAILED(hr)) return hr;
      if (kind == ValueKind::kOrdinary) {
        hr = ConvertValue(token, context);
        // A period spans several days, so it may stand alone but not behind a comparison, unless
        // the context allows "=".
        if (FAILED(hr)) return hr;
      } else if (kind == ValueKind::kPeriod && followsOperator &&
                 !(context.allowPeriodAfterEquals && lastOperator == u"=")) {
        return RaiseConditionError(context, 133);
      }
    }
    lastWasValue = true;
    lastValue = typed;
  }
  // Catches a condition that ends in AND, OR, Not or an operator, such as "5 AND".
  if (!lastWasValue) return RaiseConditionError(context, 328, {condition});
  logical = Joined(tokens);
  return S_OK;
}

HRESULT ConvertDateCondition(LONG type, const CBstr& column, const IConverter& converter, VARIANT_BOOL allowPeriod,
                             IFilterFields* fields, const CBstr& text, CBstr& converted) {
  ColumnContext context;
  context.column = column;
  context.type = type;
  context.fields = fields;
  context.converter = &converter;
  // Only VARIANT_TRUE (-1) switches this on; a plain 1 counts as off. The error prefix stays
  // empty, so messages from here begin with their own text.
  context.allowPeriodAfterEquals = allowPeriod == VARIANT_TRUE;
  CBstr logical;
  const HRESULT hr = ConvertFieldCondition(text.View(), context, logical);
  if (FAILED(hr)) return hr;
  converted = logical;
  return S_OK;
}

}  // namespace qv::filters
