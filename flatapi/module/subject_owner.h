#pragma once
// The owner of attachments a host names by a subject path: a test folder
// of the test plan, or a test (the folder path ending with the test's
// name).
#include <optional>
#include <string>
#include <string_view>

#include "flatapi/late_binding/variant_value.h"

namespace qv::flatapi {

inline constexpr long kOwnerFolder = 0;
inline constexpr long kOwnerTest = 1;

// `kind` kOwnerFolder looks for a folder, kOwnerTest for a test, any other
// value for a folder first and a test when no folder resolves; `kind` then
// tells which was tried last. An empty variant when nothing resolves.
Variant OwnerBySubjectPath(IDispatch* connection, std::string_view path, long& kind);

// The file-name part of an attachment's name (after its last backslash).
std::string FilePart(const std::string& name);

// The name under which the file the server keeps as `server_file` lies in
// the local attachment folder: its file part, when that is one name that
// stays in the folder; nothing for any other (the server's text would
// point the host elsewhere on this disk).
std::optional<std::string> LocalAttachmentName(const std::string& server_file);

// The server narrows the list by name when the name can go into the
// condition as a pattern: a quoted value is compared whole, so only a name
// of plain characters (which cannot change the condition) goes in with its
// wildcards; the names are compared here in every case.
bool PlainName(std::string_view name);

}  // namespace qv::flatapi
