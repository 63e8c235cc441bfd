#pragma once
// The legacy back end's binding: creating the legacy flat-API server (class
// RemApiLink) on this computer, its initialisation, the liveness probe that
// precedes most calls with the silent re-creation and re-connection, the
// optional extension interfaces, connect, disconnect and release, and the
// back end's own last-error text.
//
// What differs from the binding first planned, and why:
// - Only this computer: a machine name that is neither empty nor this
//   computer's fails at once ("Legacy server on another computer is not
//   supported on this platform"); no creation is attempted and the
//   process's security settings are never touched. The message filter and
//   its ticker thread served only that remote road and are not built.
// - No type-library step: the interfaces' proxies come from the IDL
//   generator, so nothing is registered before the creation.
// - The probe is a real round trip: over this runtime's proxies the
//   question for the null interface reaches the server, which a dead
//   server fails (platform/remoting).
// - The password of the last connect is kept for reconnection only in the
//   user's protected form, masked in every log; wiped on release and at
//   unload.
// - A disconnect clears the connected mark even when the call failed, so a
//   server re-created later is not connected again against the host's
//   wish.
// - The back end owns the local-server activation it installs (when the
//   process had none) and takes it out at unload, joining the watchers of
//   the server programs it started: no code of this library may run once
//   it is unloaded.
//
// A host may call the exports from several threads: every member takes the
// back end's lock (re-entrant), and a whole legacy call holds it through
// Lock(), so that the references it uses cannot go under it. The lock is
// held across calls to the legacy server, as a component object's own
// lock is.
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "flatapi/legacy/legacy_server.h"
#include "flatapi/state/protected_secret.h"
#include "platform/com/com_ptr.h"
#include "platform/local_server/local_servers.h"
#include "platform/locks/ranked.h"

namespace qv::flatapi {

class LegacyBackEnd {
 public:
  static LegacyBackEnd& Instance();

  LegacyBackEnd() = default;
  ~LegacyBackEnd();  // Unload()
  LegacyBackEnd(const LegacyBackEnd&) = delete;
  LegacyBackEnd& operator=(const LegacyBackEnd&) = delete;

  // Creation with the registry's time-out and initialisation; 0 on success,
  // else 1 with the reason in LastError().
  int InitInstance(std::string_view init_arg, std::string_view machine);
  // The same after storing `seconds` as the registry's time-out.
  int InitInstanceEx(std::string_view machine, int seconds);
  void ReleaseServer();
  // 0 when a live server is held (re-created, and re-connected when it was
  // connected, if the probe found it gone).
  int CheckServer();
  int Connect(std::string_view db_path, std::string_view repository, std::string_view user,
              std::string_view password);
  int Disconnect();
  // The user of the last successful connect.
  std::string UserName() const;
  // Obtains IRemApiLink5_5 or IRemApiLink6_0 on first need; true only when
  // it was obtained by this call.
  bool GetExtension(REFIID iid);

  // Held for a whole legacy call: the references below stay valid only
  // while it is.
  std::unique_lock<qv::locks::RecursiveMutex> Lock() const { return std::unique_lock(mutex_); }

  IRemApiLink* Link() const;
  IRemApiLink5_5* Link55() const;
  IRemApiLink6_0* Link60() const;
  bool Initialised() const;
  bool Connected() const;
  // The machine the last creation named, and the project of the last
  // successful connect.
  std::string Machine() const;
  std::string DbPath() const;

  std::string LastError() const;
  void SetLastError(std::string text);
  void ClearLastError();

  // Unload: the texts emptied, the references released (6.0, 5.5, then the
  // server), the password wiped; then the local-server activation this back
  // end installed is taken out and its server programs' watchers joined.
  // A later creation installs one again.
  void Unload();

 private:
  void InstallActivation();
  bool CreateServer(std::string_view init_arg, std::string_view machine, int timeout_ms);
  int Initialise();
  void ReleaseReferences();

  CComPtr<IRemApiLink> link_;
  CComPtr<IRemApiLink5_5> link55_;
  CComPtr<IRemApiLink6_0> link60_;
  std::string last_error_;
  bool initialised_ = false;
  bool connected_ = false;
  std::string init_arg_;
  std::string machine_;
  std::string db_path_;
  std::string repository_;
  std::string user_;
  std::unique_ptr<ProtectedSecret> password_ = std::make_unique<ProtectedSecret>();
  // The process's local-server activation when this back end installed it.
  std::unique_ptr<qv::local_server::LocalServers> servers_;
  mutable qv::locks::RecursiveMutex mutex_{qv::locks::Rank::kComponentObject, "legacy back end"};
};

}  // namespace qv::flatapi
