#pragma once
// Errors of the IDL generator. Every message names the file and line it is
// about, so that a build log points straight at the offending declaration.
#include <stdexcept>
#include <string>

namespace qv::idl {

struct Location {
  std::string file;
  int line = 0;
};

class IdlError : public std::runtime_error {
 public:
  IdlError(const Location& where, const std::string& message)
      : std::runtime_error(where.file + ":" + std::to_string(where.line) + ": error: " + message) {}
};

}  // namespace qv::idl
