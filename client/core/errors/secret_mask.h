#pragma once
// Keeps secrets out of the trace: the value of every item whose name
// speaks of a password, token, cookie, secret, API key, credential or
// authorization is replaced by "***", whether the text holds it as a
// record item (name:value, quoted or length-prefixed), as name=value, or
// as a header line ("Cookie: ..." masks the rest of the line).
#include <string>
#include <string_view>

namespace qv::core {

inline constexpr std::u16string_view kMaskedSecret = u"***";

std::u16string MaskSecrets(std::u16string_view text);

}  // namespace qv::core
