#pragma once
// Exceptions that carry details for the error dialog's expandable area
// beside the message the user reads first.
#include <string>

#include "shared/text/exception.h"

namespace qv::ui {

// A failure the object model reported: its code, source and help topic,
// and details.
class EZephException : public qv::shared::Exception {
 public:
  EZephException(const std::string& message, long error_code, std::string source, std::string details,
                 std::string help_file = {}, int help_context = 0)
      : qv::shared::Exception(message),
        error_code_(error_code),
        source_(std::move(source)),
        details_(std::move(details)),
        help_file_(std::move(help_file)),
        help_context_(help_context) {}

  long ErrorCode() const { return error_code_; }
  const std::string& Source() const { return source_; }
  const std::string& Details() const { return details_; }
  const std::string& HelpFile() const { return help_file_; }
  int HelpContext() const { return help_context_; }

 private:
  long error_code_;
  std::string source_;
  std::string details_;
  std::string help_file_;
  int help_context_;
};

class EDetailedException : public qv::shared::Exception {
 public:
  EDetailedException(const std::string& message, std::string details)
      : qv::shared::Exception(message), details_(std::move(details)) {}
  const std::string& Details() const { return details_; }

 private:
  std::string details_;
};

}  // namespace qv::ui
