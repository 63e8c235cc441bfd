/*
 * Cuts a folder's name with LeftStrDBCS: version 749 allows 70, version 750 allows 255.
 */
#include "dialogs/base_dialog/folder_name.h"

#include "shared/text/dbcs.h"

namespace qv::dialogs {

std::string CutFolderName(std::string_view name, int32_t server_version) {
  return qv::shared::LeftStrDBCS(name, server_version > 749 ? 255 : 70);
}

}  // namespace qv::dialogs
