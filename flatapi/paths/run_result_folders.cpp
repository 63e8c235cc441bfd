/*
 * Picks run result folders out of a directory listing by name alone and joins them with commas in
 * the order listed.
 */
#include "flatapi/paths/run_result_folders.h"

#include <vector>

#include "shared/files/file_methods.h"

namespace qv::flatapi {
namespace {

// A whole number as the host writes one: an optional sign and digits.
bool IsWholeNumber(std::string_view text) {
  // Only one sign is dropped, so "-5" passes while "+" and "--5" fail.
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) text.remove_prefix(1);
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool Blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

}  // namespace

bool IsRunResultFolderName(std::string_view name) {
  if (Blank(name)) return false;
  // The second part keeps any later underscore, so "12_3" passes but "12_3_4" fails on "3_4".
  const std::size_t cut = name.find('_');
  if (cut == std::string_view::npos || cut == 0) return false;
  return IsWholeNumber(name.substr(0, cut)) && IsWholeNumber(name.substr(cut + 1));
}

std::string ListRunResultFolders(std::string_view folder) {
  // A blank folder text returns before any directory is listed.
  if (Blank(folder)) return {};
  std::vector<std::string> names;
  qv::shared::ListSubDirectories(folder, names);
  std::string joined;
  for (const std::string& name : names) {
    if (name == "." || name == ".." || !IsRunResultFolderName(name)) continue;
    if (!joined.empty()) joined += ',';
    joined += name;
  }
  return joined;
}

}  // namespace qv::flatapi
