#pragma once
// Keeps secrets out of every log and trace: passwords, session tokens, API
// keys, cookie values and authorization headers are replaced by "******"
// before a line is written. Both code bases use this one masker.
//
// Two nets, in this order: the values registered in log_secrets.h, masked
// wherever they appear (as they are, and escaped as a quoted record value);
// then the values that follow a telling name (password=..., "token": ...,
// a record item such as PASSWORD: "...", Cookie: and Authorization: header
// lines, user:password@ in URLs).
#include <string>
#include <string_view>

#include "shared/log/log_secrets.h"

namespace qv::shared {

inline constexpr char kSecretMask[] = "******";

// Byte text is UTF-8, wide text UTF-16.
std::string MaskSecrets(std::string_view text);
std::u16string MaskSecrets(std::u16string_view text);

}  // namespace qv::shared
