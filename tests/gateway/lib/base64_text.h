#pragma once
// Base64 as the gateway writes stream values: the standard alphabet with "="
// padding, a line feed after every 76 characters. Written independently of
// the transport's decoder so that each checks the other.
#include <optional>
#include <string>
#include <string_view>

namespace qv::gateway {

std::string Base64Lines(std::string_view bytes);
// Ignores CR and LF; nullopt for any other character outside the alphabet or
// a length that is not a multiple of four.
std::optional<std::string> DecodeBase64(std::string_view text);

}  // namespace qv::gateway
