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

}  // namespace qv::filters
