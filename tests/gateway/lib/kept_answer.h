#pragma once
// What a server keeps of an answer under the request's GUID, so that the
// same request sent again (its connection failed before the answer
// reached the client) or a poll of it is answered without carrying the
// request out a second time.
#include <optional>

#include "tests/gateway/lib/exchange.h"

namespace qv::gateway {

// The exchange ends the request's answer: its last packet is a final one
// that promises no progress to poll for.
bool CompletesTheAnswer(const Exchange& exchange);

// The answer as the server kept it, without the faults scripted into its
// delivery (closed or cut connections, pauses and gates); none when the
// exchange does not complete the answer.
std::optional<Exchange> KeptAnswer(const Exchange& exchange);

}  // namespace qv::gateway
