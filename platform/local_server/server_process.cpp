#include "platform/local_server/server_process.h"

#include <condition_variable>
#include <mutex>
#include "platform/locks/ranked.h"

namespace qv::local_server {
namespace {

struct ServerProcessState {
  qv::locks::Mutex mutex{qv::locks::Rank::kLeafOuter, "server process lifetime"};
  std::condition_variable_any changed;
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
  state.served = true;
  return true;
}

void ServerConnectionClosed() {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  if (state.connections > 0) --state.connections;
  state.changed.notify_all();
}

void WaitUntilServerIdle(const std::function<bool()>& objects_gone) {
  auto& state = State();
  std::unique_lock lock(state.mutex);
  state.changed.wait(lock, [&] {
    return state.served && state.connections == 0 && state.references == 0 && (!objects_gone || objects_gone());
  });
  state.ending = true;
}

void ResetServerProcessForTesting() {
  auto& state = State();
  std::lock_guard lock(state.mutex);
  state.references = 0;
  state.connections = 0;
  state.served = false;
  state.ending = false;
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
  if (--state.references == 0) state.changed.notify_all();
  return state.references;
}
