#pragma once
// Byte text beside the wide strings. Byte text is UTF-8 here, so the
// conversions in both directions keep every character.
#include <optional>
#include <string>

#include "client/core/text/cbstr.h"
#include "platform/automation/types.h"

// The UTF-8 form of a wide text, NUL-terminated; nothing for a null input.
class CUtf8String {
 public:
  explicit CUtf8String(const OLECHAR* text);
  explicit CUtf8String(const CBstr& text);

  // Null when there is nothing.
  const char* Get() const { return text_ ? text_->c_str() : nullptr; }
  operator const char*() const { return Get(); }  // NOLINT: implicit by design
  std::size_t Length() const { return text_ ? text_->size() : 0; }

 private:
  std::optional<std::string> text_;
};

// The wide text of a UTF-8 text; empty for null.
CBstr Utf8ToCString(const char* utf8);

// printf-style formatting into a narrow string; a null format gives the
// empty string.
std::string FormatNarrow(const char* format, ...) __attribute__((format(printf, 1, 2)));
