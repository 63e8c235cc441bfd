#pragma once
// Failures of the HTTP component: the text of a network error number, a
// failed decompression or an unusable URL. A plain exception: it carries no
// error code of its own; owners read the component's LastError.
#include <string>

#include "transport/errors/ole_error.h"

namespace qv::transport {

class EInetError : public Exception {
 public:
  explicit EInetError(const std::string& message) : Exception(message) {}
};

}  // namespace qv::transport
