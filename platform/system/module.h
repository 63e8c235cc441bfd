#pragma once
// Where the code runs from. A module handle is the load address of a shared
// library or of the program, so any address inside a module leads to it;
// a library finds its own file through the address of one of its
// functions.
#include <string>

#include "platform/automation/types.h"
#include "platform/system/last_error.h"

using HMODULE = void*;
using HINSTANCE = void*;

// The native path of the module (null: the program). Returns the length
// copied without the NUL; when the buffer is too small the path is cut,
// NUL-terminated, `size` is returned and the last error is
// ERROR_INSUFFICIENT_BUFFER. 0 with ERROR_MOD_NOT_FOUND for an unknown
// handle.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR buffer, DWORD size);
DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size);
inline DWORD GetModuleFileName(HMODULE module, LPWSTR buffer, DWORD size) {
  return GetModuleFileNameW(module, buffer, size);
}

namespace qv::sys {

// The module that holds the address (null when none does).
HMODULE ModuleFromAddress(const void* address);
// Absolute native path of the module that holds the address; empty when
// none does.
std::string ModulePath(const void* address);
// Its folder, without a trailing separator.
std::string ModuleFolder(const void* address);
// Absolute path of the running program.
std::string ExecutablePath();

}  // namespace qv::sys
