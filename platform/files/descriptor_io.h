#pragma once
// Whole reads and writes on an open file descriptor, carried on across
// interrupted calls and short transfers.
#include <string>
#include <string_view>

namespace qv::sys {

// Everything from the current position to the end; *out holds only that.
bool ReadToEnd(int fd, std::string* out);
bool WriteFully(int fd, std::string_view data);

}  // namespace qv::sys
