/*
 * Copies the format from left to right and swaps each placeholder for the next text, using the
 * flags, width and length only to find where the placeholder ends.
 */
#include "client/core/text/message_format.h"

namespace qv::core {
namespace {

// The blank counts as a flag, so "5% off" would read "% o" as a placeholder; such a message has to
// be written "5%% off".
bool IsFlagOrWidth(char16_t c) {
  return c == u'-' || c == u'+' || c == u' ' || c == u'#' || c == u'.' || (c >= u'0' && c <= u'9');
}

bool IsLengthModifier(char16_t c) { return c == u'h' || c == u'l' || c == u'L' || c == u'I' || c == u'w'; }

}  // namespace

std::u16string FormatMessageText(std::u16string_view format, std::initializer_list<std::u16string_view> args) {
  std::u16string out;
  out.reserve(format.size());
  auto next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] != u'%') {
      out += format[i];
      continue;
    }
    if (i + 1 < format.size() && format[i + 1] == u'%') {
      out += u'%';
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    while (j < format.size() && IsFlagOrWidth(format[j])) ++j;
    while (j < format.size() && IsLengthModifier(format[j])) ++j;
    if (j >= format.size()) {
      out += format.substr(i);  // a lone "%" at the end stays as it is
      break;
    }
    // In "%-5ld" the scan stops at "d"; the text goes in unpadded, since the width is not applied.
    if (next != args.end()) out += *next++;
    i = j;  // the conversion letter
  }
  return out;
}

}  // namespace qv::core
