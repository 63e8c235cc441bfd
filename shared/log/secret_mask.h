#pragma once
// Keeps secrets out of log files: passwords, session tokens, API keys,
// cookie values and authorization headers are replaced by "******" before
// a line is written.
//
// Two nets: values that follow a telling name (password=..., "token": ...,
// a record item such as PASSWORD: "...", Cookie: and Authorization: header
// lines, user:password@ in URLs), and secrets the code registers once it
// knows them (a session token handed out by the server, the password it
// was given), masked wherever they appear.
#include <string>
#include <string_view>

namespace qv::shared {

inline constexpr char kSecretMask[] = "******";

// Text is UTF-8.
std::string MaskSecrets(std::string_view text);

// Secrets shorter than 4 characters are not masked by value (they would
// hide ordinary text); the name-based net still covers them.
void RegisterLogSecret(std::string_view secret);
void RegisterLogSecret(std::u16string_view secret);
void ForgetLogSecret(std::string_view secret);
void ForgetLogSecret(std::u16string_view secret);

}  // namespace qv::shared
