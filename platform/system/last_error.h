#pragma once
// The calling thread's last system error number, as left by the calls of
// this layer that report failure through a BOOL, a null handle or a zero
// length. Each thread has its own value.
#include "platform/automation/types.h"
#include "platform/automation/winerror.h"

// System error numbers of the calls of this folder that winerror.h lacks.
constexpr LONG ERROR_BUFFER_OVERFLOW = 111;
constexpr LONG ERROR_ENVVAR_NOT_FOUND = 203;
constexpr LONG ERROR_TOO_MANY_POSTS = 298;

DWORD GetLastError();
void SetLastError(DWORD error);

namespace qv::sys {

// The system error number that best matches a POSIX errno value; unknown
// values become ERROR_INVALID_FUNCTION so that a failure never reads as 0.
DWORD Win32ErrorFromErrno(int err);

// Sets the last error from errno and returns it, for one-line failure paths.
DWORD SetLastErrorFromErrno(int err);

}  // namespace qv::sys
