#pragma once
// CGenException: the general exception of the client core. It is thrown as
// an object; the code that catches it turns code and message into an
// HRESULT and error information.
#include <string_view>

#include "client/core/text/cbstr.h"
#include "platform/automation/types.h"

class CGenException {
 public:
  CGenException(LONG code, std::u16string_view message) : message_(message), code_(code) {}

  const CBstr& Message() const noexcept { return message_; }
  LONG Code() const noexcept { return code_; }

 private:
  CBstr message_;
  LONG code_ = 0;
};
