/*
 * Converts condition values between their bare and their quoted form and wraps tree paths in
 * carets. QuoteFilterValue leaves a harmless value bare and hands others to QuoteValue;
 * UnquoteValue goes the other way and changes its argument only when it answers true.
 */
#include "client/framework/filters/condition_text.h"

#include "shared/text/filter_quote.h"

namespace qv::filters {

std::u16string QuoteFilterValue(std::u16string_view value) {
  if (value.find_first_of(u"'\"\\<>= ") == std::u16string_view::npos) return std::u16string(value);
  return QuoteValue(value);
}

std::u16string QuoteValue(std::u16string_view value) { return qv::shared::QuoteFilterText(value); }

bool PathCondition(std::u16string_view path, std::u16string& value) {
  value.clear();
  if (path.find(u'^') != std::u16string_view::npos) return false;
  value.reserve(path.size() + 2);
  value += u'^';
  value += path;
  value += u'^';
  return true;
}

bool UnquoteValue(std::u16string& value) {
  if (value.size() < 2) return false;
  const char16_t quote = value.front();
  if ((quote != u'\'' && quote != u'"') || value.back() != quote) return false;
  std::u16string inner;
  inner.reserve(value.size() - 2);
  const std::u16string_view body = std::u16string_view(value).substr(1, value.size() - 2);
  for (std::size_t i = 0; i < body.size(); ++i) {
    // Only a backslash before the value's own quote character or another backslash is dropped:
    // 'a\'b' becomes a'b, while 'a\"b' keeps its backslash.
    if (body[i] == u'\\' && i + 1 < body.size() && (body[i + 1] == quote || body[i + 1] == u'\\')) ++i;
    inner += body[i];
  }
  value = std::move(inner);
  return true;
}

}  // namespace qv::filters
