/*
 * Checks text one UTF-8 character at a time against a single rule, IsAllowed, and answers with a
 * verdict, a text and a translated message. ValidateText hands back the text without its refused
 * characters, so a caller can use it as a corrected name, while ValidateChar hands back its
 * character even when it is refused. The validator keeps no state, which lets one instance serve
 * the process.
 */
#include "dialogs/dialect/name_validator.h"

#include "platform/text/utf.h"
#include "shared/text/dbcs.h"
#include "shared/text/translate.h"

namespace qv::dialogs {

namespace {

std::string InvalidMessage() {
  return qv::shared::Translate(
      "Invalid character.<\\n>This field can contain only letters, numbers and the underscore.");
}

}  // namespace

bool TDbNonquotedNameValidator::IsAllowed(std::string_view character) {
  if (character.size() != 1) return !character.empty();
  const auto c = static_cast<unsigned char>(character.front());
  return c == '_' || qv::shared::IsAlphaNumericChar(c);
}

ValidationResult TDbNonquotedNameValidator::ValidateText(std::string_view text) const {
  ValidationResult result;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t length = qv::text::Utf8SequenceLength(static_cast<unsigned char>(text[i]));
    // A length of 0, or one running past the end, becomes a single byte, so the loop always
    // advances.
    if (length == 0 || i + length > text.size()) length = 1;
    const std::string_view character = text.substr(i, length);
    if (IsAllowed(character))
      result.text.append(character);
    else
      result.valid = false;
    i += length;
  }
  if (!result.valid) result.message = InvalidMessage();
  return result;
}

ValidationResult TDbNonquotedNameValidator::ValidateChar(std::string_view character) const {
  ValidationResult result;
  result.text = std::string(character);
  if (!IsAllowed(character)) {
    result.valid = false;
    result.message = InvalidMessage();
  }
  return result;
}

const TDbNonquotedNameValidator& NameValidator() {
  static const TDbNonquotedNameValidator validator;
  return validator;
}

}  // namespace qv::dialogs
