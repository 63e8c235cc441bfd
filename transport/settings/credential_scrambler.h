#pragma once
// The older form of stored proxy and server passwords: every byte but the
// last shifted by a character of a 20-character key, the same key both
// ways. It hides a password from a glance, nothing more, so new values are
// stored protected (stored_credential.h); this form is still read because
// settings written by earlier versions hold it.
#include <string>
#include <string_view>

namespace qv::transport {

inline constexpr std::size_t kScramblerKeyLength = 20;
inline constexpr std::string_view kDefaultScramblerKey = "Qv7#Lm2!Rz9@Tx4$Kp8&";

// Section "WEB", name "CredentialScramblerKey": the key of values that
// were written elsewhere under another one. Anything but 20 characters of
// ASCII gives the default.
std::string ScramblerKeySetting();

// Byte-wise; texts of 0 or 1 bytes come back unchanged.
std::string EncodeCredential(std::string_view text, std::string_view key = kDefaultScramblerKey);
std::string DecodeCredential(std::string_view stored, std::string_view key = kDefaultScramblerKey);

}  // namespace qv::transport
