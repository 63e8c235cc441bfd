#pragma once
#include <string_view>

#include "platform/registry/registry.h"

namespace qv::setup {

// Writes a text value (REG_SZ), creating the key with its parents; false
// when the key cannot be made or the value not written.
bool WriteRegistryText(HKEY root, std::string_view key_path, std::string_view name, std::string_view value);

}  // namespace qv::setup
