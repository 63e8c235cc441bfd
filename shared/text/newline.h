#pragma once
// Line-break markers of user-visible texts: texts kept in dictionaries and
// resources carry "<\n>" or "</n>" where a line break belongs.
#include <string>
#include <string_view>

namespace qv::shared {

// Every "<\n>" becomes CR LF.
std::string ReplaceNewLine(std::string_view text);
std::u16string ReplaceNewLine(std::u16string_view text);
// Every "</n>" becomes CR LF.
std::string ReplaceNewLine2(std::string_view text);
std::u16string ReplaceNewLine2(std::u16string_view text);

// Title replacement (the process-wide replacer), then both markers.
std::string ReplaceTitlesAndNewLines(std::string_view text);
std::u16string ReplaceTitlesAndNewLines(std::u16string_view text);

}  // namespace qv::shared
