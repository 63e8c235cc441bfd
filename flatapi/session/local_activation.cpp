#include "flatapi/session/local_activation.h"

#include <mutex>

namespace qv::flatapi {

SessionActivation& SessionActivation::Instance() {
  static SessionActivation activation;
  return activation;
}

void SessionActivation::EnsureInstalled() {
  std::lock_guard lock(mutex_);
  if (servers_) return;
  auto made = std::make_unique<qv::local_server::LocalServers>(qv::local_server::LocalServerOptions{});
  if (made->InstallIfNone()) servers_ = std::move(made);
}

void SessionActivation::Release() noexcept {
  std::unique_ptr<qv::local_server::LocalServers> going;
  {
    std::lock_guard lock(mutex_);
    going = std::move(servers_);
  }
  // Out of the lock: taking it out waits for calls still running through it.
}

}  // namespace qv::flatapi
