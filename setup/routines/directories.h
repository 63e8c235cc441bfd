#pragma once
#include <string_view>

namespace qv::setup {

// Creates the folder with every missing parent; raises ESetupError with
// "Could not create directory <folder>." when it still does not exist.
void ForceDirectoriesChecked(std::string_view folder);

// Copies a folder's files (made writable, CopyFileClearAttr) and its
// sub-folders into `target`, creating it. Stops at the first failure and
// answers false, as for a missing source. Links are not followed into
// other folders: a link to a folder is left out, a link to a file is
// copied as the file.
bool CopyDirectory(std::string_view source, std::string_view target, bool fail_if_exists);

}  // namespace qv::setup
