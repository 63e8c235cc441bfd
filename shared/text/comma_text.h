#pragma once
// Lists of texts kept as one comma-separated text. An entry that holds a
// blank, a control character, a comma or a double quote is written in
// double quotes with its quotes doubled, so every entry reads back as it
// was written. Unquoted entries also end at a blank, as stored lists of
// the older clients were read.
#include <string>
#include <string_view>
#include <vector>

namespace qv::shared {

std::u16string JoinCommaText(const std::vector<std::u16string>& entries);
std::vector<std::u16string> SplitCommaText(std::u16string_view text);

}  // namespace qv::shared
