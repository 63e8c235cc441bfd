#pragma once
#include <string>
#include <string_view>

namespace qv::setup {

// Every occurrence of `from`, left to right and case-sensitive, replaced by
// `to`; what was put in is not searched again. An empty `from` changes
// nothing.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

}  // namespace qv::setup
