#pragma once
#include <string>
#include <string_view>

namespace qv::setup {

// A name that nothing in the folder has yet: the name itself, else the name
// with 1, 2, ... 999 before its extension ("QvConnect2", "setup3.ini").
// After 999 the last candidate is answered even if it exists.
std::string UniqueFileName(std::string_view folder, std::string_view name);

}  // namespace qv::setup
