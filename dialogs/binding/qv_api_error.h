#pragma once
// The dialogs' error of a flat-API call: the result code the library gave
// (2 when the library or one of its functions could not be bound) and the
// text it came with. The message shows both, the code last.
#include <cstdint>
#include <string>

#include "shared/text/exception.h"

namespace qv::dialogs {

class EQvAPIError : public qv::shared::Exception {
 public:
  EQvAPIError(int32_t code, const std::string& text);
  int32_t Code() const noexcept { return code_; }
  // The text as given, without the prefix and the code of the message.
  const std::string& Text() const noexcept { return text_; }

 private:
  int32_t code_;
  std::string text_;
};

}  // namespace qv::dialogs
