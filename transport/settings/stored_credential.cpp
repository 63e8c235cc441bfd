/*
 * Turns passwords into the text kept in the settings and back. Protecting goes from UTF-16 to
 * UTF-8, through data protection with a fixed entropy, to Base64 behind a prefix; opening checks
 * for that prefix and reverses the same steps. Text without the prefix goes through the scrambler
 * with the caller's key instead. Failures are logged and come back as nullopt, which stays
 * distinct from an empty password.
 */
#include "transport/settings/stored_credential.h"

#include <algorithm>
#include <cstdint>
#include <span>

#include "platform/crypto/base64.h"
#include "platform/crypto/protect.h"
#include "platform/text/utf.h"
#include "shared/log/transport_log.h"
#include "transport/settings/credential_scrambler.h"

namespace qv::transport {
namespace {

// Binds protected values to this use: a protected text copied from
// another setting does not open here.
constexpr std::string_view kEntropy = "Quorvane transport stored credential";

std::span<const std::uint8_t> Bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// Narrows one unit to one byte, undoing the widening in ScrambledCredentialText. One unit above
// 0xFF switches the whole text to UTF-8.
std::string StoredBytes(std::u16string_view stored) {
  const bool narrow = std::all_of(stored.begin(), stored.end(), [](char16_t c) { return c <= 0xFF; });
  if (!narrow) return qv::text::Utf16ToUtf8(stored);
  return std::string(stored.begin(), stored.end());
}

}  // namespace

std::optional<std::u16string> ProtectCredential(std::u16string_view password) {
  // Empty text is a successful result, so clearing a password can be stored; nullopt is kept for
  // failure.
  if (password.empty()) return std::u16string();
  const std::string utf8 = qv::text::Utf16ToUtf8(password);
  const crypto::ProtectResult result = crypto::ProtectData(Bytes(utf8), Bytes(kEntropy));
  if (!result.ok()) {
    shared::TransportLog().LogError(u"Cannot protect a stored password: " + qv::text::Utf8ToUtf16(result.message));
    return std::nullopt;
  }
  return std::u16string(kProtectedCredentialPrefix) + crypto::Base64EncodeWide(result.data);
}

std::optional<std::u16string> OpenStoredCredential(std::u16string_view stored, std::string_view scramblerKey) {
  if (stored.starts_with(kProtectedCredentialPrefix)) {
    const auto decoded = crypto::Base64Decode(stored.substr(kProtectedCredentialPrefix.size()));
    if (!decoded.ok) {
      shared::TransportLog().LogError(u"A stored password cannot be opened: it is not Base64");
      return std::nullopt;
    }
    const crypto::ProtectResult result = crypto::UnprotectData(decoded.bytes, Bytes(kEntropy));
    if (!result.ok()) {
      shared::TransportLog().LogError(u"A stored password cannot be opened: " +
                                      qv::text::Utf8ToUtf16(result.message));
      return std::nullopt;
    }
    return qv::text::Utf8ToUtf16(std::string(result.data.begin(), result.data.end()));
  }
  return qv::text::Utf8ToUtf16(DecodeCredential(StoredBytes(stored), scramblerKey));
}

// Callers that write the value back need OpenStoredCredential, since here a failure looks like an
// empty password.
std::u16string ReadStoredCredential(std::u16string_view stored, std::string_view scramblerKey) {
  return OpenStoredCredential(stored, scramblerKey).value_or(u"");
}

std::u16string ScrambledCredentialText(std::u16string_view password, std::string_view scramblerKey) {
  const std::string bytes = EncodeCredential(qv::text::Utf16ToUtf8(password), scramblerKey);
  std::u16string out;
  out.reserve(bytes.size());
  // Without the cast, a signed char would be sign-extended: byte E9 must become 0x00E9, not
  // 0xFFE9, which StoredBytes would not narrow again.
  for (char c : bytes) out.push_back(static_cast<unsigned char>(c));
  return out;
}

}  // namespace qv::transport
