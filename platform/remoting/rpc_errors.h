#pragma once
// The failures of a call that crosses to another process. Kept in this
// namespace so that a later global definition of the same names does not
// clash with them.
#include <cstdint>

#include "platform/automation/hresult.h"

namespace qv::remoting {

// The peer went (its process ended or the socket closed): every pending and
// later call on its objects fails with this at once.
constexpr HRESULT RPC_E_DISCONNECTED = static_cast<HRESULT>(std::uint32_t{0x80010108});
// A message whose contents could not be read.
constexpr HRESULT RPC_X_BAD_STUB_DATA = static_cast<HRESULT>(std::uint32_t{0x800706F7});
// A call named an object the peer does not (or no longer) export.
constexpr HRESULT CO_E_OBJNOTCONNECTED = static_cast<HRESULT>(std::uint32_t{0x800401FD});

}  // namespace qv::remoting
