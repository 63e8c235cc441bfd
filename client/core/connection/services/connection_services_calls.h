#pragma once
// How the connection's members reach the server's generic call and turn a
// failure into their own error result.

#include "client/core/text/cbstr.h"
#include "client/core/link/server_link.h"
#include "platform/automation/dispatch.h"
#include "platform/automation/guid.h"
#include "platform/automation/hresult.h"
#include "platform/errors/com_error.h"

// Whether one call goes through the link's session guard. Passing it is a
// property of that call alone: nothing shared is changed, so no other call,
// on this thread or another, gets past the guard with it.
enum class SessionGuard { kChecked, kPassed };

// The server's generic call; throws qv::ComError (1021 without a project
// when the guard is checked, E_POINTER without a server interface).
void GuardedGenericCall(const CRemApiLinkXPtr& link, const CBstr& function, const CBstr& request, CBstr& answer,
                        SessionGuard guard = SessionGuard::kChecked);

// The member's error result for a caught failure: its own error
// information, or, for a product code that came without any (the session
// guard's), the code's message.
HRESULT ConnectionFailure(const qv::ComError& error, REFIID iid);
