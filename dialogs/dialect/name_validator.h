#pragma once
// The validator of names a database takes without quotes: letters, digits
// and the underscore. One instance is made when the library loads.
#include <string>
#include <string_view>

namespace qv::dialogs {

struct ValidationResult {
  bool valid = true;
  std::string text;     // the text with every refused character dropped
  std::string message;  // empty when valid
};

class TDbNonquotedNameValidator {
 public:
  ValidationResult ValidateText(std::string_view text) const;
  // One character (a whole UTF-8 sequence).
  ValidationResult ValidateChar(std::string_view character) const;
  // Multi-byte characters count as letters, as the system's letter test
  // takes them for the code base's byte text.
  static bool IsAllowed(std::string_view character);
};

// The process's instance.
const TDbNonquotedNameValidator& NameValidator();

}  // namespace qv::dialogs
