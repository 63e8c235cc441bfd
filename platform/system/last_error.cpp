/*
 * Holds one error code per thread and translates errno values into the system's error codes.
 */
#include "platform/system/last_error.h"

#include <cerrno>

#include "platform/automation/winerror.h"

namespace {
thread_local DWORD t_lastError = 0;
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD error) { t_lastError = error; }

namespace qv::sys {

DWORD Win32ErrorFromErrno(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    // A missing directory within a path also gives ENOENT, so it is reported as a missing file;
    // ERROR_PATH_NOT_FOUND comes only from ENOTDIR.
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    // On Linux EAGAIN has the same value, so it lands here too, and a separate label for it would
    // not compile.
    case EWOULDBLOCK: return ERROR_LOCK_VIOLATION;
    case ENOTSUP: return ERROR_NOT_SUPPORTED;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case ECANCELED: return ERROR_OPERATION_ABORTED;
    case EIO: return ERROR_READ_FAULT;
    case ELOOP: return ERROR_BAD_PATHNAME;
    // An unlisted value such as EPIPE still becomes an error, so a failure is not mistaken for
    // ERROR_SUCCESS.
    default: return ERROR_INVALID_FUNCTION;
  }
}

DWORD SetLastErrorFromErrno(int err) {
  DWORD code = Win32ErrorFromErrno(err);
  ::SetLastError(code);
  return code;
}

}  // namespace qv::sys
