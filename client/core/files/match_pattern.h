#pragma once
// Name patterns of the file-helper library: '*' matches any run of
// characters, '?' one character or none, every other character itself
// without regard to case.
#include <string_view>

namespace NAuxiliary {

bool MatchPattern(std::u16string_view pattern, std::u16string_view name);

}  // namespace NAuxiliary
