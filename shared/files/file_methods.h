#pragma once
// Folder and file routines. Paths may come in the server's form (with
// backslashes, possibly a drive prefix) or native; every routine that
// touches the file system converts them first, in the platform's one place
// for it. None of them raises: a missing file or folder gives false, 0 or
// an empty text.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::shared {

// Trailing blanks and control characters removed, then a separator
// appended unless the path ends with one; an empty path stays empty. The
// separator follows the path's own form: "/" for a path written with
// slashes only, a backslash otherwise.
std::string AddTrailingBackslash(std::string_view path);
std::u16string AddTrailingBackslash(std::u16string_view path);
// Without its last character when that is a separator.
std::string RemoveTrailingBackslash(std::string_view path);
std::u16string RemoveTrailingBackslash(std::u16string_view path);

// Native folders, each with a trailing "/".
std::string GetTempDir();
std::string GetWindowsDir();
// The folder of the module that holds this code (the library, not the
// host program).
std::string GetModuleDir();

bool IsFileReadOnly(std::string_view path);
bool DirectoryExists(std::string_view path);
bool DirectoryExists(std::u16string_view path);
// Creates the folder with every missing parent; true when it exists after.
bool ForceDirectories(std::string_view path);
bool ForceDirectories(std::u16string_view path);

// False when a file (prefix "Quindle") can be created and deleted in the
// folder. A missing folder is probed by creating it and removing it again;
// the probe leaves behind nothing it created.
bool IsDirectoryNotWritable(std::string_view folder);
// The transport's name of the same probe.
bool IsDirectoryReadOnly(std::u16string_view folder);

// Adds the names of the folder's sub-folders ("." and ".." excluded), in
// name order; nothing for a blank or missing folder.
void ListSubDirectories(std::string_view folder, std::vector<std::string>& list);

// Low 32 bits of the file's size; 0 when it does not exist.
std::uint32_t GetFileSizeByName(std::string_view path);

// 0 network path (two leading backslashes), 1 network drive, 2 fixed
// drive, 3 removable drive, 4 other drive or empty path, 5 no drive letter.
// A drive letter names no device here: the kind is that of the file system
// the path lies on (network file systems give 1).
int GetPathDriveKind(std::string_view path);

// This system has no drive letters mapped to network shares, so a path
// never changes between its mapped and its network form.
std::string MappedPathToUNC(std::string_view path);
std::string UNCToMappedPath(std::string_view path);

}  // namespace qv::shared
