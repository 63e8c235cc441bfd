/*
 * Creates folders and copies folder trees, with failures raised by ForceDirectoriesChecked and
 * turned into a false result by CopyDirectory, which calls itself for each sub-folder.
 */
#include "setup/routines/directories.h"

#include <filesystem>
#include <string>

#include "platform/files/path_conversion.h"
#include "setup/routines/file_copy.h"
#include "setup/routines/setup_error.h"
#include "shared/files/file_methods.h"
#include "shared/text/translate.h"

namespace qv::setup {

void ForceDirectoriesChecked(std::string_view folder) {
  if (!qv::shared::ForceDirectories(folder))
    throw ESetupError(qv::shared::TranslateFmt("Could not create directory <%s>.", {folder}));
}

bool CopyDirectory(std::string_view source, std::string_view target, bool fail_if_exists) {
  try {
    ForceDirectoriesChecked(target);
    if (!qv::shared::DirectoryExists(source))
      throw ESetupError(qv::shared::TranslateFmt("Directory <%s> does not exist", {source}));
    const std::filesystem::path from(qv::sys::ToNativePath(source));
    const std::filesystem::path to(qv::sys::ToNativePath(target));
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(from)) {
      const std::filesystem::path name = entry.path().filename();
      // is_directory follows links, so the second test is what keeps a link to a folder from being
      // entered, and with it a loop of links. Such a link is no regular file either and falls
      // through both branches.
      if (entry.is_directory() && !entry.is_symlink()) {
        if (!CopyDirectory(entry.path().string(), (to / name).string(), fail_if_exists)) return false;
      } else if (entry.is_regular_file()) {
        if (!CopyFileClearAttr(entry.path().string(), (to / name).string(), fail_if_exists)) return false;
      }
    }
    return true;
  } catch (...) {
    // Errors thrown by the directory iterator end here too. What was copied before the failure
    // stays in the target.
    return false;
  }
}

}  // namespace qv::setup
