#pragma once
// Binary values of requests and answers: Base64 text (standard alphabet, "="
// padding) in lines of 76 characters, and the automation byte array (a
// VARIANT of VT_ARRAY | VT_UI1, lower bound 0) that callers receive.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/variant.h"

namespace qv::transport {

// Number of data bytes in the final group: 1 when the second-to-last
// character is "=", else 2 when the last one is, else 0. Texts shorter than
// two characters are looked at only as far as they go.
int PaddingKind(std::u16string_view text);

// Four characters to three bytes; characters outside the alphabet count 0.
void DecodeGroup(const char16_t* four, std::uint8_t out[3]);

// Skips CR and LF wherever they are and accepts lines of any length; a
// missing final padding is tolerated (2 or 3 characters left give 1 or 2
// bytes). Never reads outside the text.
std::vector<std::uint8_t> DecodeBase64Text(std::u16string_view text);

// Replaces *out (cleared first) with the decoded byte array; throws
// qv::ComError when the array cannot be made.
void Base64ToByteArray(std::u16string_view text, VARIANT* out);

// The encoding of byte-array inputs: the same alphabet and line length.
std::u16string EncodeBase64Text(std::span<const std::uint8_t> bytes);

// *dest := a deep copy of the caller's array variant (VT_BYREF followed).
void CopyByteArray(const VARIANT& source, VARIANT* dest);

}  // namespace qv::transport
