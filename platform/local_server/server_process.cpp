/*
 * Tracks whether a server process is still needed and lets WaitUntilServerIdle return once it is
 * not. Connections and explicit references are counted in one shared state under its mutex, and
 * drops in them signal the event the waiter sleeps on. Once the waiter finds the process idle it
 * marks it as ending, and later connections are refused.
 */
#include "platform/local_server/server_process.h"

#include <mutex>
#include "platform/locks/ranked.h"

#include "platform/system/event.h"
#include "platform/system/wait.h"

namespace qv::local_server {
namespace {

struct ServerProcessState {
  qv::locks::Mutex mutex{qv::locks::Rank::kLeafOuter, "server process lifetime"};
  // Set on every change the waiter re-checks; an event, so that the idle
  // limit runs on the process clock.
  sys::UniqueHandle changed{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
  ULONG references = 0;
  ULONG connections = 0;
  bool served = false;
  bool ending = false;
};

ServerProcessState& State() {
  static ServerProcessState state;
  return state;
}

}  // namespace

bool ServerConnectionOpened() {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  if (state.ending) return false;
  ++state.connections;
  // No event is needed, since a new connection cannot make the process idle; a timed wait finds
  // this flag when it runs out.
  state.served = true;
  return true;
}

void ServerConnectionClosed() {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  if (state.connections > 0) --state.connections;
  SetEvent(state.changed.get());
}

void WaitUntilServerIdle(const std::function<bool()>& objects_gone, DWORD idle_limit_ms) {
  auto& state = State();
  const ULONGLONG start = GetTickCount64();
  for (;;) {
    // With a limit of 30000 and 12000 gone, an unserved process waits 18000 more.
    DWORD wait = INFINITE;
    {
      std::lock_guard lock(state.mutex);
      const bool idle = state.connections == 0 && state.references == 0 && (!objects_gone || objects_gone());
      const ULONGLONG alone = GetTickCount64() - start;
      if (idle && (state.served || alone >= idle_limit_ms)) {
        // Set under the same lock as the idle check, so a connection is either counted before it
        // or refused after it.
        state.ending = true;
        return;
      }
      // Not served yet: waits for the first client no longer than the limit.
      if (!state.served && alone < idle_limit_ms) wait = static_cast<DWORD>(idle_limit_ms - alone);
    }
    // Outside the lock, so that the counts can change; a signal sent just before the wait stays
    // set and ends it at once.
    WaitForSingleObject(state.changed.get(), wait);
  }
}

void ResetServerProcessForTesting() {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  state.references = 0;
  state.connections = 0;
  state.served = false;
  state.ending = false;
  ResetEvent(state.changed.get());
}

}  // namespace qv::local_server


ULONG CoAddRefServerProcess() {
  auto& state = qv::local_server::State();
  std::lock_guard lock(state.mutex);
  return ++state.references;
}

ULONG CoReleaseServerProcess() {
  auto& state = qv::local_server::State();
  std::lock_guard lock(state.mutex);
  if (state.references == 0) return 0;
  if (--state.references == 0) SetEvent(state.changed.get());
  return state.references;
}
