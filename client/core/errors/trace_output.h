#pragma once
// What the trace writer makes of a batch of record texts: the lines for
// the debugger output, or the XML that goes into the trace file.
#include <string>
#include <string_view>
#include <vector>

namespace qv::core {

// Per record: a line of 54 hyphens, "TYPE : METHOD", "Thread .. : Object ..",
// the start time, each message, the end time, the clock, the hyphens again.
// Each line ends with a line feed.
std::vector<std::u16string> TraceDebugLines(std::u16string_view batch);

// Per record "<MSG>", one element per item, "</MSG>", each line ending in
// CR LF, then the closing "</XML>" CR LF. Values are escaped and names made
// valid element names, so the file stays well-formed XML whatever a record
// holds.
std::u16string TraceXml(std::u16string_view batch);

// The opening and closing of a new trace file.
inline constexpr std::string_view kTraceFileStart = "<XML>\r\n</XML>\r\n";
inline constexpr std::string_view kTraceFileEnd = "</XML>\r\n";

std::u16string XmlEscapeText(std::u16string_view text);
std::u16string XmlElementName(std::u16string_view name);

}  // namespace qv::core
