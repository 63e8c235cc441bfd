#pragma once
// The exception hierarchy the transport raises inside its HRESULT-returning
// members. A plain failure is qv::shared::Exception (a message only); an
// EOleSysError also carries an error code, and an EOleException adds a source
// and a help file. Only the code of an EOleSysError (or a class derived from
// it) can reach a caller as the HRESULT; see exception_hresult.h.
#include <string>

#include "platform/automation/hresult.h"
#include "shared/text/exception.h"

namespace qv::transport {

using Exception = shared::Exception;

class EOleSysError : public Exception {
 public:
  EOleSysError(const std::string& message, HRESULT errorCode) : Exception(message), errorCode_(errorCode) {}
  HRESULT ErrorCode() const { return errorCode_; }

 private:
  HRESULT errorCode_;
};

class EOleException : public EOleSysError {
 public:
  EOleException(const std::string& message, HRESULT errorCode, std::string source = {}, std::string helpFile = {})
      : EOleSysError(message, errorCode), source_(std::move(source)), helpFile_(std::move(helpFile)) {}
  const std::string& Source() const { return source_; }
  const std::string& HelpFile() const { return helpFile_; }

 private:
  std::string source_;
  std::string helpFile_;
};

}  // namespace qv::transport
