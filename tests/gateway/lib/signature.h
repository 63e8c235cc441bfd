#pragma once
// The gateway's side of the X-QV-ID header: SHA-256 over the shared
// identifier followed by the body bytes, as 64 upper-case hexadecimal digits.
// Computed here with OpenSSL directly, so that it checks the transport's own
// computation instead of repeating it.
#include <string>
#include <string_view>

namespace qv::gateway {

std::string Signature(std::string_view identifier, std::string_view bytes);

}  // namespace qv::gateway
