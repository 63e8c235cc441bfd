#pragma once
// White space as the platform's wide-character classification knows it:
// the ASCII controls tab to carriage return, the blank, and the Unicode
// space separators.
namespace qv::core {

constexpr bool IsWideSpace(char16_t c) {
  if (c == u' ' || (c >= u'\t' && c <= u'\r')) return true;
  if (c < 0x85) return false;
  return c == 0x85 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 ||
         c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

}  // namespace qv::core
