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

// Blocks until the process has served a client and is idle, re-checking on
// every closed connection and on every CoReleaseServerProcess that reaches
// 0; from then on ServerConnectionOpened refuses. `objects_gone` is asked
// with a lock of this layer held and may take only leaf locks.
void WaitUntilServerIdle(const std::function<bool()>& objects_gone);

// Starts counting anew (for tests that run servers in their own process).
void ResetServerProcessForTesting();

}  // namespace qv::local_server
