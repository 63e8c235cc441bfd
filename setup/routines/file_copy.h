#pragma once
// Copies of the set-up: a file copied with its attributes made plain, and
// the rule that copies a file only over an older one. Paths are native or
// in the server's form.
#include <string>
#include <string_view>

#include "platform/automation/types.h"

namespace qv::setup {

// The file copy every routine here goes through: the platform's copy
// (written beside the target and renamed over it, so a link at the target
// is replaced, never written through). A test puts in a copy that fails as
// a file in use does. Sets the last error on failure.
using FileCopier = BOOL (*)(const char* source, const char* target, BOOL fail_if_exists);
// Installs the copy and answers the one it replaces; null restores the
// platform's.
FileCopier SetFileCopier(FileCopier copier);

// Copies the file and makes the copy writable (archive only); true when
// both succeed. The last error says why the copy failed.
bool CopyFileClearAttr(std::string_view source, std::string_view target, bool fail_if_exists);

// Whether `source` should replace `target`: a missing source never, a
// missing target always; by the four-part version stamps when both files
// carry one, and with equal versions (or without them) when the target is
// older, or as old but of another size.
bool IsNewerFile(std::string_view source, std::string_view target);

// Whether `target` is not a whole copy of `source`: missing, or of
// another size or version stamp. Modification times do not count: a copy
// keeps its own.
bool DiffersFromSource(std::string_view source, std::string_view target);

// Copies the source over the target when it is newer, or always with
// `force`. True when the target is up to date afterwards; `copied` (when
// given) says whether a copy was made. A missing source or a failed copy
// is shown as a message, whatever the mode, and answers false.
bool CopyFileIfNewer(std::string_view source, std::string_view target, bool force, bool* copied = nullptr);

}  // namespace qv::setup
