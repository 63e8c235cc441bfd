#pragma once
// What travels with every request besides its inputs and outputs; one per
// request, copied into the thread that sends it.
#include <string>

#include "platform/automation/types.h"

namespace qv::transport {

struct TRequestMetadata {
  std::u16string RequestGuid;  // registry form without braces, upper case
  std::u16string FunctionName;
  LONG SessionId = -1;
  std::u16string SessionToken;
  LONG ProjectConnectionId = -1;
  LONG SequenceNumber = 0;
  bool AcceptCompressed = false;
  bool ForceSecurePort = false;
  LONG SecurePort = 443;
  std::u16string TimeoutName;
  std::u16string ExecutionMode;  // "NOT_SPECIFIED", "INTERACTIVE" or "NON_INTERACTIVE"
};

}  // namespace qv::transport
