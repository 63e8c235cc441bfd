#pragma once
// The temporary folder and unique temporary files in it.
#include <optional>
#include <string>
#include <string_view>

#include "platform/automation/types.h"
#include "platform/system/last_error.h"
#include "platform/files/path_conversion.h"

// The folder named by TMPDIR, else "/tmp", always with a trailing "/".
// Returns the length without the NUL when it fits in `size` characters,
// else the size needed NUL included (nothing copied).
DWORD GetTempPathW(DWORD size, LPWSTR buffer);
DWORD GetTempPathA(DWORD size, char* buffer);
inline DWORD GetTempPath(DWORD size, LPWSTR buffer) { return GetTempPathW(size, buffer); }

// Forms "<folder>/<up to 3 characters of prefix><4 upper-case hex
// digits>.TMP" (a separator is added after the folder when it lacks one).
// With unique 0 the digits are chosen so that the file does not exist yet,
// and the empty file is created (exclusively, mode 0600); the result is the
// number used. With another value that number is used and nothing is
// created. `buffer` must hold MAX_PATH characters. 0 on failure, with the
// last error set (ERROR_PATH_NOT_FOUND when the folder is missing,
// ERROR_FILE_EXISTS when every number is taken, ERROR_BUFFER_OVERFLOW when
// the name does not fit).
UINT GetTempFileNameW(LPCWSTR folder, LPCWSTR prefix, UINT unique, LPWSTR buffer);
UINT GetTempFileNameA(const char* folder, const char* prefix, UINT unique, char* buffer);
inline UINT GetTempFileName(LPCWSTR folder, LPCWSTR prefix, UINT unique, LPWSTR buffer) {
  return GetTempFileNameW(folder, prefix, unique, buffer);
}

namespace qv::sys {

// The temporary folder with a trailing "/".
std::string TempFolder();

// Creates a new empty file named as GetTempFileName does (unique 0) and
// returns its path; std::nullopt with the last error set on failure.
std::optional<std::string> CreateTempFile(std::string_view folder, std::string_view prefix);

}  // namespace qv::sys
