#pragma once
#include <string>

#include "platform/automation/types.h"

namespace qv::setup {

// The system's text for a last-error number, as a set-up error shows it;
// "System error <n>." for a number without one.
std::string SystemErrorMessage(DWORD error);

}  // namespace qv::setup
