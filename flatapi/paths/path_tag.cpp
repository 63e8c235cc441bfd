/*
 * Drops at most one leading repository tag and returns the rest of the path as a new string.
 */
#include "flatapi/paths/path_tag.h"

#include "platform/text/case.h"

namespace qv::flatapi {

std::string StripPathTag(std::string_view path) {
  for (std::string_view tag : {std::string_view("[qv]"), std::string_view("[nb]")}) {
    if (path.size() < tag.size() || !qv::text::EqualsNoCase(path.substr(0, tag.size()), tag)) continue;
    // One backslash after the tag goes with it: "[QV]\a\b" gives "a\b".
    const std::size_t cut = path.size() > tag.size() && path[tag.size()] == '\\' ? tag.size() + 1 : tag.size();
    return std::string(path.substr(cut));
  }
  return std::string(path);
}

}  // namespace qv::flatapi
