/*
 * Formats a message into a fixed stack buffer, tidies its end and sends it to the debugger.
 */
#include "client/core/errors/debug_print.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/system/debug_output.h"
#include "platform/text/utf.h"

void DebugPrint(const char* format, ...) {
  if (!format) return;
  char buffer[4096];
  va_list args;
  va_start(args, format);
  const int written = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (written < 0) return;
  std::string text(buffer);
  // vsnprintf returns the length the full text needs, so 4096 or more means it was cut to 4095
  // bytes.
  if (static_cast<std::size_t>(written) >= sizeof buffer) {
    // The cut may have split a UTF-8 sequence: drop its leading part.
    std::size_t end = text.size();
    std::size_t start = end;
    while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80) --start;
    // The byte at start - 1 leads the last sequence. With two bytes kept of a three-byte character
    // it sits at 4093, and 4093 + 3 > 4095 drops it.
    if (start > 0 && start - 1 + qv::text::Utf8SequenceLength(static_cast<unsigned char>(text[start - 1])) > end) {
      text.resize(start - 1);
    }
  }
  while (!text.empty() && (text.back() == ' ' || (text.back() >= '\t' && text.back() <= '\r'))) text.pop_back();
  OutputDebugStringA(text.c_str());
}
