/*
 * Replaces text in a single pass that copies the stretches between matches into a new string.
 */
#include "setup/routines/replace_all.h"

namespace qv::setup {

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
  // An empty pattern matches at every position without moving on, so the loop would never end.
  if (from.empty()) return std::string(text);
  std::string result;
  std::size_t at = 0;
  for (std::size_t found; (found = text.find(from, at)) != std::string_view::npos; at = found + from.size()) {
    result.append(text.substr(at, found - at));
    result.append(to);
  }
  result.append(text.substr(at));
  return result;
}

}  // namespace qv::setup
