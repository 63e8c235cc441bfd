#pragma once
// How long a new folder's name may be: servers from 750 keep 255 bytes,
// older ones 70. The name is cut without splitting a character.
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::dialogs {

std::string CutFolderName(std::string_view name, int32_t server_version);

}  // namespace qv::dialogs
