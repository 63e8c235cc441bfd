#pragma once
// Comparison of dotted version texts by their numbers, so that 9.0 comes
// before 10.0.
#include <string_view>

namespace qv::shared {

// -1, 0 or 1. Compares the first two parts (four with `four_parts`) as
// integers, missing parts counting 0 and further parts ignored. When a
// compared part is not an integer, the answer is the comparison of the
// whole texts without regard to case.
int CompareVersionStrings(std::string_view a, std::string_view b, std::string_view delimiter, bool four_parts);

}  // namespace qv::shared
