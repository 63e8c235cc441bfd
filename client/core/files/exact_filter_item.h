#pragma once
// A file's path below a folder as one filter item that selects that file
// and no other. A path whose item would read back as anything but itself
// (CFilterParser::ReadsAsOnePath) has no exact item: the caller refuses it
// rather than send a pattern.
#include <optional>
#include <string>
#include <string_view>

namespace NAuxiliary {

// "<path>" when the reader takes it back as exactly that path, without
// a pattern, an option or an exclude; none otherwise.
std::optional<std::u16string> ExactFilterItem(std::u16string_view path);

}  // namespace NAuxiliary
