/*
 * Converts between UTF-16 and UTF-8 through the platform's routines and formats byte text into a
 * buffer that grows until the result fits.
 */
#include "client/core/text/narrow_text.h"

#include <cstdarg>
#include <cstdio>

#include "platform/text/utf.h"

CUtf8String::CUtf8String(const OLECHAR* text) {
  if (text != nullptr) text_ = qv::text::Utf16ToUtf8(text);
}

CUtf8String::CUtf8String(const CBstr& text) : text_(qv::text::Utf16ToUtf8(text.View())) {}

CBstr Utf8ToCString(const char* utf8) {
  if (utf8 == nullptr) return CBstr();
  return CBstr(qv::text::Utf8ToUtf16(utf8));
}

std::string FormatNarrow(const char* format, ...) {
  if (format == nullptr) return {};
  std::string out(256, '\0');
  for (;;) {
    // Started afresh on each pass, because vsnprintf uses the argument list up.
    va_list args;
    va_start(args, format);
    const int written = std::vsnprintf(out.data(), out.size(), format, args);
    va_end(args);
    if (written < 0) return {};
    // The count leaves out the NUL, so 256 characters do not fit in 256 bytes and need a second
    // pass with 512.
    if (static_cast<std::size_t>(written) < out.size()) {
      out.resize(static_cast<std::size_t>(written));
      return out;
    }
    out.resize(out.size() * 2);
  }
}
