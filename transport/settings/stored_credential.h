#pragma once
// How the proxy and server passwords of the settings are stored: protected
// for the current user ("QVPD:" and the Base64 of the protected bytes).
// Values in the older scrambled form are still read; they are replaced by
// the protected form the next time the settings are written back.
#include <optional>
#include <string>
#include <string_view>

namespace qv::transport {

inline constexpr std::u16string_view kProtectedCredentialPrefix = u"QVPD:";

// The text to store; "" for an empty password; nothing when the password
// cannot be protected (it is then not stored at all, never in clear).
std::optional<std::u16string> ProtectCredential(std::u16string_view password);

// The password of a stored text. A protected text that does not open for
// this user (another user's, damaged, or its key file unusable for now)
// gives nothing. Any other text is read as the scrambled form: its UTF-16
// units are its bytes when every unit fits in one, else its UTF-8 bytes.
std::optional<std::u16string> OpenStoredCredential(std::u16string_view stored, std::string_view scramblerKey);

// As OpenStoredCredential, with "" for a text that does not open (the user
// is asked again, as with no password).
std::u16string ReadStoredCredential(std::u16string_view stored, std::string_view scramblerKey);

// The scrambled form as stored by earlier versions (for tests and for
// settings prepared by hand).
std::u16string ScrambledCredentialText(std::u16string_view password, std::string_view scramblerKey);

}  // namespace qv::transport
