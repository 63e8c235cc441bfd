#include "platform/local_server/local_servers.h"

#include <filesystem>
#include <memory>
#include <mutex>

#include "platform/automation/hresult.h"
#include "platform/local_server/local_socket.h"
#include "platform/local_server/program_start.h"
#include "platform/local_server/remoting_transport.h"
#include "platform/local_server/rendezvous.h"
#include "platform/local_server/server_command.h"
#include "platform/system/module.h"
#include "platform/locks/ranked.h"

namespace qv::local_server {
namespace {

LocalServerOptions Completed(LocalServerOptions options) {
  if (!options.transport) options.transport = &DefaultTransport();
  if (options.folder.empty()) options.folder = RendezvousFolderPath();
  if (options.default_surrogate.empty()) {
    const std::string self = sys::ModulePath(reinterpret_cast<const void*>(&RendezvousFolderPath));
    options.default_surrogate = (std::filesystem::path(self).parent_path() / "qv_com_surrogate").string();
  }
  return options;
}

}  // namespace

LocalServers::LocalServers(LocalServerOptions options)
    : options_(Completed(std::move(options))),
      publisher_(options_.folder, *options_.transport, options_.credentials) {}

LocalServers::~LocalServers() {
  // Only this object: another installed since stays. No watcher may run
  // this object's code once it is gone (a library holding it may unload).
  if (installed_) com::UninstallOutOfProcessActivation(this);
  watchers_.Stop();
}

void LocalServers::Install() {
  com::SetOutOfProcessActivation(this);
  installed_ = true;
}

bool LocalServers::InstallIfNone() {
  installed_ = com::InstallOutOfProcessActivationIfNone(this);
  return installed_;
}

void InstallLocalServersIfNone() {
  static qv::locks::Mutex mutex{qv::locks::Rank::kLeafOuter, "local server installation"};
  static LocalServers* servers = nullptr;  // kept for the life of the process
  std::lock_guard lock(mutex);
  if (servers) return;
  auto made = std::make_unique<LocalServers>(LocalServerOptions{});
  if (made->InstallIfNone()) servers = made.release();
}

HRESULT LocalServers::GetClassObject(REFCLSID clsid, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  ServerCommand command;
  const HRESULT found = FindServerCommand(clsid, options_.default_surrogate, &command);
  if (FAILED(found) && found != REGDB_E_CLASSNOTREG) return found;
  // An unregistered class is reached only where a running server offers it:
  // nothing says which program would serve it.
  const bool startable = SUCCEEDED(found);
  if (HRESULT hr = OpenRendezvousFolder(options_.folder); FAILED(hr)) return startable ? hr : REGDB_E_CLASSNOTREG;
  const std::string path = ClassSocketPath(options_.folder, clsid);

  int fd = -1;
  {
    const ClassLocks::Held held(class_locks_, path);
    ConnectFailure why;
    fd = ConnectToServer(path, options_.credentials, options_.start_limit_ms, &why);
    if (fd < 0 && why == ConnectFailure::kWrongUser) return E_ACCESSDENIED;
    // A server that took the connection and stays silent serves nobody; the
    // activation fails rather than waiting on it any longer.
    if (fd < 0 && why == ConnectFailure::kSilent) return CO_E_SERVER_EXEC_FAILURE;
    if (fd < 0 && !startable) return REGDB_E_CLASSNOTREG;
    if (fd < 0) {
      // Nothing answers, or a server refused us on its way out: start one.
      if (HRESULT hr = StartServerAndWait(command, clsid, options_.start_limit_ms, watchers_); FAILED(hr)) return hr;
      fd = ConnectToServer(path, options_.credentials, options_.start_limit_ms, &why);
      if (fd < 0) return why == ConnectFailure::kWrongUser ? E_ACCESSDENIED : CO_E_SERVER_EXEC_FAILURE;
    }
  }
  return options_.transport->Connect(fd, riid, ppv);
}

HRESULT LocalServers::Publish(REFCLSID clsid, IUnknown* object, DWORD flags, DWORD cookie) {
  return publisher_.Publish(clsid, object, flags, cookie);
}

void LocalServers::Withdraw(DWORD cookie) { publisher_.Withdraw(cookie); }

}  // namespace qv::local_server
