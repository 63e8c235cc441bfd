#pragma once
// The general exception of the shared units. Messages are UTF-8 and have
// already passed through the text translation, so callers show them as
// they are or turn them into an HRESULT / flat-API error text.
#include <stdexcept>
#include <string>

namespace qv::shared {

class Exception : public std::runtime_error {
 public:
  explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace qv::shared
