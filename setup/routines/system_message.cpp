/*
 * Turns a last-error number into one of a few fixed English sentences, so the text does not vary
 * with the language of the machine.
 */
#include "setup/routines/system_message.h"

#include "platform/automation/winerror.h"

namespace qv::setup {

std::string SystemErrorMessage(DWORD error) {
  switch (static_cast<LONG>(error)) {
    case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
    case ERROR_PATH_NOT_FOUND: return "The system cannot find the path specified.";
    case ERROR_ACCESS_DENIED: return "Access is denied.";
    case ERROR_SHARING_VIOLATION:
      return "The process cannot access the file because it is being used by another process.";
    case ERROR_FILE_EXISTS: return "The file exists.";
    case ERROR_DISK_FULL: return "There is not enough space on the disk.";
    case ERROR_MOD_NOT_FOUND: return "The specified module could not be found.";
    case ERROR_PROC_NOT_FOUND: return "The specified procedure could not be found.";
    // Built from the unsigned parameter, not the signed switch value: 0xFFFFFFFF reads 4294967295,
    // not -1. 0 has no case and ends here too.
    default: return "System error " + std::to_string(error) + ".";
  }
}

}  // namespace qv::setup
