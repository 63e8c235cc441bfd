#pragma once
// The calls whose answer carries a secret (a session token, a sign-on
// token) that the caller can register for masking only once it has decoded
// the answer: such answers never go into a log, an error text or a
// recording, only their length.
#include <string_view>

namespace qv::transport {

bool AnswerCarriesSecret(std::u16string_view functionName);

}  // namespace qv::transport
