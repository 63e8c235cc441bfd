/*
 * Compares a file's present age text with the one cached for its path and joins the names that
 * differ with commas. One entry point walks a caller's list, the other scans a folder, and both
 * rely on the same age test. No age is stored here, so asking does not mark a file as handed over.
 */
#include "flatapi/transfers/gui_changes.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>
#include <vector>

#include "flatapi/caches/api_caches.h"
#include "flatapi/lookups/test_paths.h"
#include "platform/files/files.h"
#include "platform/files/path_conversion.h"
#include "shared/text/dbcs.h"

namespace qv::flatapi {
namespace {

// The cache key is the lower-cased full path, so the letter case of folder or name does not affect
// the lookup.
bool Changed(const std::string& path) {
  const std::optional<std::string> stored = ApiCaches::Instance().guiFileAges.Find(qv::shared::LowerCaseDBCS(path));
  return !stored || *stored != FileAgeText(path);
}

void Append(std::string& joined, std::string_view name) {
  if (!joined.empty()) joined += ',';
  joined += name;
}

bool IsGuiFile(const std::string& name) {
  return name.size() >= 4 && qv::shared::LowerCaseDBCS(name.substr(name.size() - 4)) == ".gui";
}

}  // namespace

std::string SelectChangedGuiFiles(std::string_view folder, std::string_view names) {
  if (!ApiCaches::Instance().guiFileAges.Exists()) return {};
  std::string joined;
  std::size_t start = 0;
  while (start <= names.size()) {
    // The last name has no comma behind it, so its end is clamped to the list's length. For
    // "a.gui,,b.gui" start goes 0, 6, 7, 13; the empty middle name is skipped and 13 ends the
    // loop.
    const std::size_t comma = std::min(names.find(',', start), names.size());
    const std::string_view name = names.substr(start, comma - start);
    start = comma + 1;
    if (name.empty()) continue;
    const std::string path = std::string(folder) + std::string(name);
    if (qv::sys::FileExists(qv::sys::ToNativePath(path)) && Changed(path)) Append(joined, name);
  }
  return joined;
}

std::string ListChangedGuiFiles(std::string_view folder) {
  std::vector<std::string> files;
  std::error_code error;
  // A folder that cannot be opened sets error and yields no entries.
  for (const auto& entry : std::filesystem::directory_iterator(qv::sys::ToNativePath(folder), error)) {
    std::error_code type_error;
    if (entry.is_directory(type_error)) continue;
    const std::string name = entry.path().filename().string();
    if (IsGuiFile(name)) files.push_back(name);
  }
  // Directory iteration has no defined order; sorting makes the answer repeatable.
  std::sort(files.begin(), files.end());
  std::string joined;
  for (const std::string& name : files) {
    if (Changed(std::string(folder) + name)) Append(joined, name);
  }
  return joined;
}

}  // namespace qv::flatapi
