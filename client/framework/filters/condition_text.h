#pragma once
// Quoting of the values of a column condition.
#include <string>
#include <string_view>

namespace qv::filters {

// The value as it stands, or quoted (QuoteValue) when it holds an
// apostrophe, a double quote, a backslash, <, >, = or a blank.
std::u16string QuoteFilterValue(std::u16string_view value);
// A backslash in front of every double quote and backslash, the whole in
// double quotes.
std::u16string QuoteValue(std::u16string_view value);
// A value is quoted when it has at least two characters, begins with an
// apostrophe or a double quote and ends with the same character. Unquoting
// drops both and the backslashes that escape that quote character or a
// backslash. Answers whether the value was quoted (it is left alone when
// not).
bool UnquoteValue(std::u16string& value);
// The condition that selects a tree path: the path between carets, which
// quotes cannot carry. A path token ends at the first caret after its
// opening one and has no escape for one inside it, so a path holding a
// caret would select another path: it is refused (false, value left
// empty) and the caller finds its node another way.
bool PathCondition(std::u16string_view path, std::u16string& value);

}  // namespace qv::filters
