#pragma once
// The one place where paths change form. Paths exchanged with the server
// (and stored in records, ini files and the registry) keep their
// backslashes; paths handed to the file system are native.
#include <string>
#include <string_view>

#ifndef MAX_PATH
#define MAX_PATH 260
#endif

namespace qv::sys {

// Backslashes become slashes. A drive prefix ("C:") names no folder here: a
// path rooted at a drive ("C:\tmp\x") becomes rooted at the file-system root
// ("/tmp/x"), a bare drive ("C:") becomes "/", and a drive-relative path
// ("C:x") becomes relative ("x"). A network path ("\\host\share\x") becomes
// "//host/share/x". Nothing else changes: no folder is added or removed and
// the letter case is kept.
std::string ToNativePath(std::string_view path);
std::u16string ToNativePath(std::u16string_view path);

// Slashes become backslashes; nothing else changes.
std::string ToServerPath(std::string_view path);
std::u16string ToServerPath(std::u16string_view path);

}  // namespace qv::sys
