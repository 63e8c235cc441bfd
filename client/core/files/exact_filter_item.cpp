/*
 * Wraps a path in angle brackets once ReadsAsOnePath accepts it, and otherwise returns no item.
 */
#include "client/core/files/exact_filter_item.h"

#include "client/core/files/filter_parser.h"

namespace NAuxiliary {

std::optional<std::u16string> ExactFilterItem(std::u16string_view path) {
  if (!CFilterParser::ReadsAsOnePath(path)) return std::nullopt;
  return u"<" + std::u16string(path) + u">";
}

}  // namespace NAuxiliary
