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
//
// Calls come from the host's thread, as the exports' legacy forms make
// them; the state is not locked.
#include <memory>
#include <string>
#include <string_view>

#include "flatapi/legacy/legacy_server.h"
#include "flatapi/state/protected_secret.h"
#include "platform/com/com_ptr.h"

namespace qv::flatapi {

class LegacyBackEnd {
 public:
  static LegacyBackEnd& Instance();

  LegacyBackEnd() = default;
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
  std::string UserName() const { return user_; }
  // Obtains IRemApiLink5_5 or IRemApiLink6_0 on first need; true only when
  // it was obtained by this call.
  bool GetExtension(REFIID iid);

  IRemApiLink* Link() const { return link_.get(); }
  IRemApiLink5_5* Link55() const { return link55_.get(); }
  IRemApiLink6_0* Link60() const { return link60_.get(); }
  bool Initialised() const { return initialised_; }
  bool Connected() const { return connected_; }
  // The machine the last creation named, and the project of the last
  // successful connect.
  const std::string& Machine() const { return machine_; }
  const std::string& DbPath() const { return db_path_; }

  const std::string& LastError() const { return last_error_; }
  void SetLastError(std::string text) { last_error_ = std::move(text); }
  void ClearLastError() { last_error_.clear(); }

  // Unload: the texts emptied, the references released (6.0, 5.5, then the
  // server), the password wiped.
  void Unload();

 private:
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
};

}  // namespace qv::flatapi
