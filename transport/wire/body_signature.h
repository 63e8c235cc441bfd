#pragma once
// The X-QV-ID header: SHA-256 over the signature identifier (as UTF-8)
// followed by the body bytes, as 64 upper-case hexadecimal digits. It is an
// integrity check of the body against a constant shared with the server, not
// a proof of who sent it.
#include <string>
#include <string_view>

namespace qv::transport {

std::string BodySignature(std::u16string_view identifier, std::string_view body);

}  // namespace qv::transport
