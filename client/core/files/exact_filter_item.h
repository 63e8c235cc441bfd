#pragma once
// A file's path below a folder as one filter item that selects that file
// and no other. Outside brackets the reader ends an item at ',', reads a
// leading "-r" or "-s" as an option; inside them '*' and '?' are still
// patterns, "-x " still opens an exclude list and trailing blanks are
// trimmed. A path whose item would read back as anything but itself has
// no exact item: the caller refuses it rather than send a pattern.
#include <optional>
#include <string>
#include <string_view>

namespace NAuxiliary {

// "<path>" when the reader takes it back as exactly that path, without
// a pattern, an option or an exclude; none otherwise (also for a path
// holding '<' or '>', which a server may read differently).
std::optional<std::u16string> ExactFilterItem(std::u16string_view path);

}  // namespace NAuxiliary
