/*
 * Picks a file name by looking, first for the wished name and then for numbered ones; nothing is
 * created, so the answer holds for the moment of the look.
 */
#include "setup/routines/unique_name.h"

#include <filesystem>

#include "platform/files/path_conversion.h"
#include "shared/files/file_methods.h"

namespace qv::setup {
namespace {

// A dangling link holds the name as well as a file does.
bool Taken(const std::string& path) {
  // With an error code the query does not throw; a failure other than "not found" counts as taken.
  std::error_code error;
  return std::filesystem::symlink_status(qv::sys::ToNativePath(path), error).type() !=
         std::filesystem::file_type::not_found;
}

}  // namespace

std::string UniqueFileName(std::string_view folder, std::string_view name) {
  const std::string base = qv::shared::AddTrailingBackslash(folder);
  if (!Taken(base + std::string(name))) return std::string(name);
  // The last dot decides: "a.tar.gz" becomes "a.tar1.gz", and a name without a dot gets the number
  // at its end.
  const std::size_t dot = name.rfind('.');
  const std::string_view stem = dot == std::string_view::npos ? name : name.substr(0, dot);
  const std::string_view extension = dot == std::string_view::npos ? std::string_view() : name.substr(dot);
  std::string candidate;
  for (int number = 1; number <= 999; ++number) {
    candidate = std::string(stem) + std::to_string(number) + std::string(extension);
    if (!Taken(base + candidate)) break;
  }
  return candidate;
}

}  // namespace qv::setup
