#pragma once
// Failures of the transport's file and compound streams.
#include <string>

#include "transport/errors/ole_error.h"

namespace qv::transport {

class EStreamError : public Exception {
 public:
  explicit EStreamError(const std::string& message) : Exception(message) {}
};

// The file could not be opened or created.
class EFOpenError : public EStreamError {
 public:
  explicit EFOpenError(const std::string& message) : EStreamError(message) {}
};

// Writing to the file failed (the disk is full, the file went away).
class EWriteError : public EStreamError {
 public:
  explicit EWriteError(const std::string& message) : EStreamError(message) {}
};

}  // namespace qv::transport
