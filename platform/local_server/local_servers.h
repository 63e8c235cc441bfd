#pragma once
// Local servers for this process, both ways: activations with
// CLSCTX_LOCAL_SERVER reach a server process (started when none offers the
// class yet), and class objects registered with CLSCTX_LOCAL_SERVER are
// offered to other processes of the same user.
//
//   qv::local_server::LocalServers servers({});
//   servers.Install();   // until the object goes
//
// Client: the class's server command comes from the registry (see
// server_command.h); with the rendezvous folder checked, an activation
// connects to the class's socket there; when nothing answers it starts the
// program, waits up to the start limit for it to register the class and
// connects then. A class the registry does not name is reached only while
// a running server offers it (a program a client started for itself
// offers a class made up for that start); nothing is started for it.
// Activations of one class are taken one at a time, so two threads asking
// for it start one program; one that waits on its class's server holds up
// no other class.
//
// Server: see ClassPublisher and server_process.h; a server program ends
// with WaitUntilServerIdle followed by WithdrawAll.
#include <memory>
#include <mutex>
#include <string>

#include "platform/com/activation.h"
#include "platform/local_server/class_locks.h"
#include "platform/local_server/class_publisher.h"
#include "platform/local_server/local_socket.h"
#include "platform/local_server/peer_credentials.h"
#include "platform/local_server/program_start.h"
#include "platform/local_server/transport.h"
#include "platform/locks/ranked.h"

namespace qv::local_server {

struct LocalServerOptions {
  LocalServerTransport* transport = nullptr;  // null: DefaultTransport(); outlives the object
  std::string folder = {};                    // empty: RendezvousFolderPath()
  CredentialSource credentials = KernelPeerCredentials;
  // For a started program to register its class, and for a server to
  // welcome a client.
  DWORD start_limit_ms = kDefaultStartLimitMs;
  std::string default_surrogate = {};  // empty: "qv_com_surrogate" beside this module
};

class LocalServers final : public com::OutOfProcessActivation {
 public:
  explicit LocalServers(LocalServerOptions options);
  ~LocalServers();
  LocalServers(const LocalServers&) = delete;
  LocalServers& operator=(const LocalServers&) = delete;

  // Makes this object the process's out-of-process activation. Going, it
  // takes itself out again (waiting for calls still running through it)
  // and stops the watchers of the programs it started.
  void Install();
  // The same, unless the process has one already; true when this one is it.
  bool InstallIfNone();

  HRESULT GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) override;
  HRESULT Publish(REFCLSID clsid, IUnknown* object, DWORD flags, DWORD cookie) override;
  void Withdraw(DWORD cookie) override;

  ClassPublisher& publisher() { return publisher_; }

 private:
  LocalServerOptions options_;
  ClassPublisher publisher_;
  ProgramWatchers watchers_;  // of the programs this object started; stopped when it goes
  ClassLocks class_locks_;  // one activation of a class at a time
  bool installed_ = false;
};

// For a module that activates local servers on behalf of a process it does
// not own and that is never unloaded: the process's out-of-process
// activation stays as it is when one is installed; otherwise one of this
// module's, with the default options, is installed for the rest of the
// process. A library that can be unloaded owns a LocalServers instead and
// lets it go at unload. Calls of this module's proxies then cross through this
// module's own remoting runtime.
void InstallLocalServersIfNone();

}  // namespace qv::local_server
