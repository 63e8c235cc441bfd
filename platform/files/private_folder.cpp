/*
 * Makes a uniquely named folder on the first successful Create and deletes it recursively in the
 * destructor.
 */
#include "platform/files/private_folder.h"

#include <stdlib.h>

#include <filesystem>

#include "platform/files/temp_files.h"

namespace qv::sys {

PrivateFolder::~PrivateFolder() {
  if (path_.empty()) return;
  // With an error code, a failed removal does not throw a filesystem_error out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

bool PrivateFolder::Create() {
  if (!path_.empty()) return true;
  std::string pattern = TempFolder() + "QvZq.XXXXXX";
  // mkdtemp makes the folder with mode 0700.
  if (!::mkdtemp(pattern.data())) return false;
  path_ = pattern;
  return true;
}

}  // namespace qv::sys
