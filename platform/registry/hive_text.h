#pragma once
// The text form of a hive file (described in registry.h).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry/key_tree.h"

namespace qv::registry {

std::string SerializeHive(const Key& root, std::uint64_t generation);

// False when the text is not a well-formed hive; *root is then unspecified.
bool ParseHive(std::string_view text, Key* root, std::uint64_t* generation);

// The generation of the header line at the start of the text; nullopt when
// the header is malformed. Lets a reader check for a change cheaply.
std::optional<std::uint64_t> ParseHiveGeneration(std::string_view text);

}  // namespace qv::registry
