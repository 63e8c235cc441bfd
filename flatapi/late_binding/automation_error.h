#pragma once
// The failure of a late-bound call: the object model's own description (or
// the system's text of its error code) and the code itself. It is of the
// general exception class of the shared units, so an export frame turns
// it into result 2 with its message.
#include <string>

#include "platform/automation/hresult.h"
#include "shared/text/exception.h"

namespace qv::flatapi {

class AutomationError : public qv::shared::Exception {
 public:
  AutomationError(HRESULT code, const std::string& message) : qv::shared::Exception(message), code_(code) {}
  HRESULT Code() const noexcept { return code_; }

 private:
  HRESULT code_;
};

}  // namespace qv::flatapi
