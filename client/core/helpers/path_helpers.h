#pragma once
// Routines on file paths as the object model writes them: the backslash
// separates the parts, "C:" or "\\host\share" begins an absolute path.
#include <string>
#include <string_view>

#include "platform/automation/types.h"

// -1 when there is no backslash.
int LastBackslashIndex(std::u16string_view path);
bool EndsWithBackslash(std::u16string_view path);
// Without one final backslash.
std::u16string RemoveTrailingBackslash(std::u16string_view path);
// The text before the last backslash; empty when there is none.
std::u16string DirectoryPart(std::u16string_view path);
// The text after the last backslash; all of it when there is none.
std::u16string FileNamePart(std::u16string_view path);
// A path without any backslash gets one appended.
std::u16string EnsureBackslashInPath(std::u16string_view path);
// The path is the folder or lies inside it; letter case does not count,
// and "C:\AB" does not lie inside "C:\A".
bool IsPathInFolder(std::u16string_view path, std::u16string_view folder);
// Neither a drive path ("C:\") nor a network path ("\\") nor a plain HTTP
// URL.
bool IsRelativeLocalPath(std::u16string_view path);
// Creates the folder and every missing folder above it, each mode 0700;
// TRUE when the folder exists afterwards and belongs to this user (the
// last error tells why when not: ERROR_ACCESS_DENIED for a folder of
// another user).
BOOL CreateDirectoryPath(std::u16string_view path);
// A drive or network path whose part after the first two characters holds
// none of / : * ? " < > | and no two backslashes in a row.
bool IsValidFilePath(std::u16string_view path);
// A path that is not valid has each of / : * ? " < > | (except the colon
// of a drive) replaced by its code in upper-case hexadecimal: "a?b" becomes
// "a3Fb". A valid path is returned as it is.
std::u16string MakeValidFilePath(std::u16string_view path);
