#pragma once
// The computer's and the user's names.
#include <string>

#include "platform/automation/types.h"
#include "platform/system/last_error.h"

// The computer name is the host name up to its first dot, in upper case and
// cut to MAX_COMPUTERNAME_LENGTH characters, as the name of a workstation on
// the network is. Size semantics: *size is the buffer's size in characters;
// on success it becomes the length without the NUL; when the buffer is too
// small the call fails with ERROR_BUFFER_OVERFLOW and *size becomes the size
// needed, NUL included.
constexpr DWORD MAX_COMPUTERNAME_LENGTH = 15;
BOOL GetComputerNameW(LPWSTR buffer, DWORD* size);
BOOL GetComputerNameA(char* buffer, DWORD* size);
inline BOOL GetComputerName(LPWSTR buffer, DWORD* size) { return GetComputerNameW(buffer, size); }

// The login name of the process's effective user. On success *size becomes
// the length copied NUL included; when the buffer is too small the call
// fails with ERROR_INSUFFICIENT_BUFFER and *size becomes the size needed.
BOOL GetUserNameW(LPWSTR buffer, DWORD* size);
BOOL GetUserNameA(char* buffer, DWORD* size);
inline BOOL GetUserName(LPWSTR buffer, DWORD* size) { return GetUserNameW(buffer, size); }

namespace qv::sys {

std::string ComputerName();
// Cuts a host name as the computer name is cut (for a given host name).
std::string ComputerNameFromHostName(std::string hostName);
// Empty when the user cannot be determined.
std::string UserName();

}  // namespace qv::sys
