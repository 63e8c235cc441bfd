/*
 * Judges whether a filter text stays inside the folder it is applied to, by parsing it item by
 * item and testing the path and the name of each. A text that makes the parser throw counts as not
 * confined.
 */
#include "client/entities/libraries/version_control/old_files_filter.h"

#include <string>

#include "client/core/files/filter_parser.h"

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

// A relative path: no root, no drive or stream part, no ".." step.
bool IsConfinedPath(const std::u16string& path) {
  if (path.empty()) return true;
  if (IsSeparator(path.front()) || path.find(u':') != std::u16string::npos) return false;
  std::size_t start = 0;
  // Whole steps are compared: "a\..\b" fails at its second step, while "a..b" passes as one step.
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (path.compare(start, end - start, u"..") == 0) return false;
    start = end + 1;
  }
  return true;
}

}  // namespace

bool IsConfinedFileFilter(std::u16string_view filter) {
  try {
    std::size_t position = 0;
    while (position < filter.size()) {
      NAuxiliary::CFileExploreFilter item(std::u16string(), std::u16string(), 0);
      const std::size_t next = NAuxiliary::CFilterParser::ParseFilter(filter, position, item);
      // A parser that does not advance would keep this loop running for ever, so that text is
      // refused.
      if (next <= position) return false;
      if (!IsConfinedPath(item.GetPath()) || !IsConfinedPath(item.GetName())) return false;
      position = next;
    }
    return true;
  } catch (...) {
    return false;
  }
}
