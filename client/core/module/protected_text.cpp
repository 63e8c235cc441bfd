/*
 * Converts a secret between clear text and marked hexadecimal digits, leaving the cryptography to
 * ProtectData and UnprotectData. Each direction replaces the caller's text only after that call
 * has succeeded. Both lay out a UTF-16 unit as two bytes, low byte first, and must change
 * together.
 */
#include "client/core/module/protected_text.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/crypto/hex.h"
#include "platform/crypto/protect.h"

namespace {

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// One pair read as a base-16 number as far as it has digits: "4G" is 4 and
// "G4" is 0, so damaged text still gives bytes, which then fail to unprotect.
std::uint8_t PairValue(char16_t high, char16_t low) {
  const int h = HexDigit(high);
  if (h < 0) return 0;
  const int l = HexDigit(low);
  if (l < 0) return static_cast<std::uint8_t>(h);
  return static_cast<std::uint8_t>(h * 16 + l);
}

}  // namespace

HRESULT EncryptToMarkedHex(CBstr& text) {
  std::vector<std::uint8_t> clear;
  // Reserves the exact final size, terminator included, so the vector never reallocates; a
  // reallocation would leave clear text in freed memory that the fill below does not reach.
  clear.reserve(2 * (text.View().size() + 1));
  for (char16_t c : text.View()) {
    clear.push_back(static_cast<std::uint8_t>(c & 0xFF));
    clear.push_back(static_cast<std::uint8_t>(c >> 8));
  }
  clear.push_back(0);
  clear.push_back(0);
  const qv::crypto::ProtectResult result = qv::crypto::ProtectData(clear);
  // Comes before the result check so that the failure path overwrites the clear bytes too.
  std::fill(clear.begin(), clear.end(), std::uint8_t{0});
  if (!result.ok()) return S_FALSE;
  std::u16string marked = qv::crypto::HexEncodeWide(result.data, qv::crypto::HexCase::kUpper);
  marked += kProtectedMarker;
  text = std::move(marked);
  return S_OK;
}

HRESULT DecryptIfEncrypted(CBstr& text) {
  const std::size_t at = text.View().find(kProtectedMarker);
  if (at == std::u16string_view::npos || at == 0) return S_OK;
  const std::u16string_view digits = text.View().substr(0, at);
  std::vector<std::uint8_t> bytes;
  bytes.reserve(digits.size() / 2);
  // Takes whole pairs only, so an odd last digit is dropped; text after the marker was already cut
  // off above.
  for (std::size_t i = 0; i + 1 < digits.size(); i += 2) bytes.push_back(PairValue(digits[i], digits[i + 1]));
  qv::crypto::ProtectResult result = qv::crypto::UnprotectData(bytes);
  if (!result.ok()) return S_FALSE;
  std::u16string clear;
  for (std::size_t i = 0; i + 1 < result.data.size(); i += 2) {
    const char16_t c = static_cast<char16_t>(result.data[i] | (result.data[i + 1] << 8));
    // Ends at the NUL that EncryptToMarkedHex stored behind the text: the bytes 41 00 00 00 give
    // "A".
    if (c == u'\0') break;
    clear += c;
  }
  std::fill(result.data.begin(), result.data.end(), std::uint8_t{0});
  text = std::move(clear);
  return S_OK;
}
