#pragma once
// What the set-up raises: a text already translated for the user. The
// installation turns it into a message box or, run silently, into a retry.
#include <stdexcept>
#include <string>

namespace qv::setup {

class ESetupError : public std::runtime_error {
 public:
  explicit ESetupError(const std::string& text) : std::runtime_error(text) {}
};

}  // namespace qv::setup
