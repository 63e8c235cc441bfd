#pragma once
// The object model's quoting of a value in a filter condition, shared by
// the object model's filters and the flat API, which builds filter texts
// from its caller's names: a backslash before every double quote and
// backslash, the whole in double quotes, so that a name holding a quote,
// " OR " or a wildcard is read as that one name.
#include <string>
#include <string_view>

namespace qv::shared {

std::u16string QuoteFilterText(std::u16string_view value);
// The same for UTF-8 text (the two escaped characters are single bytes).
std::string QuoteFilterText(std::string_view value);

}  // namespace qv::shared
