#include "client/core/files/exact_filter_item.h"

#include "client/core/files/exception.h"
#include "client/core/files/filter_parser.h"

namespace NAuxiliary {

std::optional<std::u16string> ExactFilterItem(std::u16string_view path) {
  if (path.empty() || path.find_first_of(u"<>") != std::u16string_view::npos) return std::nullopt;
  std::u16string item = u"<" + std::u16string(path) + u">";
  CFileExploreFilter filter;
  try {
    if (CFilterParser::ParseFilter(item, 0, filter) != item.size()) return std::nullopt;
  } catch (const CServerException&) {
    return std::nullopt;
  }
  if (filter.GetFlags() != 0 || !filter.GetExcludes().empty() || filter.GetName().empty()) return std::nullopt;
  // The reader names a path without a folder ".\".
  const bool hasFolder = path.find(u'\\') != std::u16string_view::npos;
  const std::u16string read = hasFolder ? filter.GetPath() + filter.GetName() : filter.GetName();
  if (read != path || (!hasFolder && filter.GetPath() != u".\\")) return std::nullopt;
  return item;
}

}  // namespace NAuxiliary
