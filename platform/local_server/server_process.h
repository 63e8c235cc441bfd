#pragma once
// The lifetime of a local server process. A server ends once it has served
// a client and is idle: no client connection open, no
// CoAddRefServerProcess left, and its objects gone (what "gone" means is
// the server's to say: its module lock count, or DllCanUnloadNow of the
// library a surrogate hosts).
#include <functional>

#include "platform/automation/types.h"

// The count a server may hold over its own objects; CoReleaseServerProcess
// answers the count left. A release at 0 is refused and answers 0.
ULONG CoAddRefServerProcess();
ULONG CoReleaseServerProcess();

namespace qv::local_server {

// Counts a client connection; false once the process is ending, when the
// connection must be refused.
bool ServerConnectionOpened();
void ServerConnectionClosed();

// How long a server that nobody has connected to waits for its first
// client. The client that started it connects as soon as the class is
// registered, so a server still alone after this was left behind (its
// client died during the activation).
inline constexpr DWORD kServerIdleLimitMs = 30000;

// Blocks until the process is idle and has served a client, or has been
// idle since the call for idle_limit_ms of the process clock without one;
// re-checks on every closed connection and on every CoReleaseServerProcess
// that reaches 0. From then on ServerConnectionOpened refuses.
// `objects_gone` is asked with a lock of this layer held and may take only
// leaf locks.
void WaitUntilServerIdle(const std::function<bool()>& objects_gone, DWORD idle_limit_ms = kServerIdleLimitMs);

// Starts counting anew (for tests that run servers in their own process).
void ResetServerProcessForTesting();

}  // namespace qv::local_server
