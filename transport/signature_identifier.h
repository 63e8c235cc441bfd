#pragma once
// The identifier that client and server put in front of a body before hashing
// it into the X-QV-ID header. It is a constant shared with the server, not a
// key: the header catches damaged, truncated or foreign bodies and proves
// nothing about who sent them, so nothing may treat it as authentication.
// The client's setting defaults to this value.
#include <string_view>

namespace qv::transport {

inline constexpr std::u16string_view kDefaultSignatureIdentifier = u"{C3859048-73AB-4890-91F2-F21B3F995BAB}";

}  // namespace qv::transport
