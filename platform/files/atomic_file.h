#pragma once
// Replacing a file's contents so that a reader, or the file system after a
// crash, sees either the old contents or all of the new ones.
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

namespace qv::sys {

// Writes `contents` to a new file beside `path`, flushes it to the disk,
// renames it over `path` and flushes the folder entry. The new file gets
// `mode` when given, else 0666 less the umask. *written (when given)
// describes the new file as it was renamed into place. False, with the
// file left as it was and no temporary file left behind, when any step
// fails.
bool WriteFileAtomically(const std::string& path, std::string_view contents, std::optional<mode_t> mode,
                         struct stat* written = nullptr);

}  // namespace qv::sys
