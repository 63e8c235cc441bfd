#pragma once
// File and folder calls on native paths (see path_conversion.h for paths
// that come from the server). Each sets the last error on failure.
#include <string_view>

#include "platform/automation/types.h"
#include "platform/system/last_error.h"

constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;
constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x00000001;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x00000002;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x00000010;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x00000020;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080;

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x00000001;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x00000002;
constexpr DWORD MOVEFILE_WRITE_THROUGH = 0x00000008;

// FILE_ATTRIBUTE_DIRECTORY for a folder, else FILE_ATTRIBUTE_NORMAL; either
// with FILE_ATTRIBUTE_READONLY when the owner may not write it.
// INVALID_FILE_ATTRIBUTES when the path does not exist.
DWORD GetFileAttributesW(LPCWSTR path);
DWORD GetFileAttributesA(const char* path);
inline DWORD GetFileAttributes(LPCWSTR path) { return GetFileAttributesW(path); }

// Only FILE_ATTRIBUTE_READONLY has an effect: it takes the write
// permissions away; without it the owner may write again.
BOOL SetFileAttributesW(LPCWSTR path, DWORD attributes);
BOOL SetFileAttributesA(const char* path, DWORD attributes);
inline BOOL SetFileAttributes(LPCWSTR path, DWORD attributes) { return SetFileAttributesW(path, attributes); }

// One folder; its parent must exist (ERROR_PATH_NOT_FOUND otherwise);
// ERROR_ALREADY_EXISTS when the path exists. The security attributes are
// not used.
BOOL CreateDirectoryW(LPCWSTR path, void* securityAttributes);
BOOL CreateDirectoryA(const char* path, void* securityAttributes);
inline BOOL CreateDirectory(LPCWSTR path, void* securityAttributes) {
  return CreateDirectoryW(path, securityAttributes);
}

// An empty folder.
BOOL RemoveDirectoryW(LPCWSTR path);
BOOL RemoveDirectoryA(const char* path);
inline BOOL RemoveDirectory(LPCWSTR path) { return RemoveDirectoryW(path); }

// A file (never a folder: ERROR_ACCESS_DENIED).
BOOL DeleteFileW(LPCWSTR path);
BOOL DeleteFileA(const char* path);
inline BOOL DeleteFile(LPCWSTR path) { return DeleteFileW(path); }

// Renames a file or folder. Without MOVEFILE_REPLACE_EXISTING an existing
// target fails with ERROR_ALREADY_EXISTS; with it a file target is replaced
// atomically. With MOVEFILE_COPY_ALLOWED a file can move to another file
// system (copied, then the source deleted).
BOOL MoveFileExW(LPCWSTR existing, LPCWSTR target, DWORD flags);
BOOL MoveFileExA(const char* existing, const char* target, DWORD flags);
inline BOOL MoveFileEx(LPCWSTR existing, LPCWSTR target, DWORD flags) { return MoveFileExW(existing, target, flags); }

// Copies a file's contents, permissions and last-write time. With
// failIfExists an existing target fails with ERROR_FILE_EXISTS. The target
// is never seen half written: the copy is made beside it and renamed over
// it.
BOOL CopyFileW(LPCWSTR existing, LPCWSTR target, BOOL failIfExists);
BOOL CopyFileA(const char* existing, const char* target, BOOL failIfExists);
inline BOOL CopyFile(LPCWSTR existing, LPCWSTR target, BOOL failIfExists) {
  return CopyFileW(existing, target, failIfExists);
}

namespace qv::sys {

bool FileExists(std::string_view path);       // a file, not a folder
bool DirectoryExists(std::string_view path);  // a folder
// Creates the folder and every missing parent with `mode` (0777 when not
// given) less the umask; true when the folder exists afterwards.
bool CreateDirectories(std::string_view path);
bool CreateDirectories(std::string_view path, unsigned mode);

}  // namespace qv::sys
