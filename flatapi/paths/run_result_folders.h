#pragma once
// The run result folders a test's folder holds, which a test save leaves
// out: its immediate sub-folders named "<number>_<number>" (both parts
// non-empty whole numbers, split at the first "_").
#include <string>
#include <string_view>

namespace qv::flatapi {

// Whether a folder's name is one of a run's results.
bool IsRunResultFolderName(std::string_view name);
// The names, joined by ","; empty for a blank folder text or a folder
// without any.
std::string ListRunResultFolders(std::string_view folder);

}  // namespace qv::flatapi
