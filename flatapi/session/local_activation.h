#pragma once
// The local-server activation of the surrogate road: when the maker's ini
// file asks for the connection in a process of its own, the library makes
// itself the process's out-of-process activation (unless the process has
// one), so that the connection class is served by the surrogate host
// beside this library.
//
// The library can be unloaded, so it owns what it installs and takes it
// out at unload (after the connection made through it is released),
// joining the watchers of the programs it started: no code of this
// library may run once it is gone.
#include <memory>

#include "platform/local_server/local_servers.h"
#include "platform/locks/ranked.h"

namespace qv::flatapi {

class SessionActivation {
 public:
  static SessionActivation& Instance();

  // Installs one unless the process has an out-of-process activation.
  void EnsureInstalled();
  // Unload: what this object installed is taken out.
  void Release() noexcept;

 private:
  qv::locks::Mutex mutex_{qv::locks::Rank::kLeafOuter, "flat API session activation"};
  std::unique_ptr<qv::local_server::LocalServers> servers_;
};

}  // namespace qv::flatapi
