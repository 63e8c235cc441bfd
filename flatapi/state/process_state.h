#pragma once
// The flat API's process-wide session state: one copy per process, made on
// first use (the library's start-up), emptied at unload.
//
// Every member takes one mutex for the moment it reads or changes a field,
// so a host calling from several threads cannot tear a text or drop a
// connection another call is using; a value read is a copy (the connection
// a counted reference), and nothing is called while the mutex is held. The
// results are those of one thread calling the exports in turn.
#include <memory>
#include <string>
#include <string_view>

#include "flatapi/state/protected_secret.h"
#include "platform/automation/dispatch.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"

namespace qv::flatapi {

// What ServerVersion holds before the first initialisation.
inline constexpr int kVersionUnknown = -1;
// What GetQvVersion answers while the legacy back end serves the session.
inline constexpr int kLegacyVersion = 600;

class ProcessState {
 public:
  static ProcessState& Instance();

  ProcessState() = default;
  ProcessState(const ProcessState&) = delete;
  ProcessState& operator=(const ProcessState&) = delete;

  // The last failure's text, UTF-8.
  std::string LastErrorText() const;
  void SetLastErrorText(std::string text);
  void ClearLastErrorText();
  // Moves the text out and empties it when it holds anything but blanks,
  // tabs, carriage returns and line feeds; otherwise leaves it and answers
  // an empty text.
  std::string TakeLastErrorText();

  // The object model's connection; null while none is held.
  CComPtr<IDispatch> HeldConnection() const;
  bool ConnectionHeld() const;
  // Replaces the held connection (null empties it); the one replaced is
  // released after the mutex is let go.
  void HoldConnection(IDispatch* connection);

  // CurrentList: the one list the list exports fill and walk (null while
  // none); each new list replaces the previous one for the whole process.
  CComPtr<IDispatch> CurrentList() const;
  void SetCurrentList(IDispatch* list);

  // What the last lock-owner query found (servers above 920): a statement
  // given as null answers from it again.
  struct LockOwner {
    bool locked = false;
    std::string user;
    std::string machine;
  };
  LockOwner LastLockOwner() const;
  void SetLastLockOwner(LockOwner owner);

  bool LegacyMode() const;
  void SetLegacyMode(bool on);
  int ServerVersion() const;
  void SetServerVersion(int version);
  int LanOnlyMode() const;
  void SetLanOnlyMode(int mode);
  bool ComInitialized() const;
  void SetComInitialized(bool done);

  std::string SessionServer() const;
  void SetSessionServer(std::string_view server);
  std::string SessionDomain() const;
  void SetSessionDomain(std::string_view domain);
  std::string SessionProject() const;
  void SetSessionProject(std::string_view project);
  std::string SessionUser() const;
  void SetSessionUser(std::string_view user);
  // The password is kept protected and masked in every log; false when the
  // user's data protection is unusable (nothing is then kept).
  bool SetSessionPassword(std::string_view password);
  ClearText SessionPassword() const;
  bool HasSessionPassword() const;

  // Disconnect: the password is wiped.
  void ForgetPassword();
  // Unload: every text, the flags and the connection go back to their
  // initial values (the connection released after the mutex is let go).
  void Reset();

 private:
  mutable qv::locks::Mutex mutex_{qv::locks::Rank::kLeaf, "flat API process state"};
  std::string last_error_;
  CComPtr<IDispatch> connection_;
  CComPtr<IDispatch> current_list_;
  LockOwner lock_owner_;
  bool legacy_ = false;
  int version_ = kVersionUnknown;
  int lan_only_ = -1;
  bool com_initialized_ = false;
  std::string server_;
  std::string domain_;
  std::string project_;
  std::string user_;
  // Made, read and wiped outside the mutex; only the pointer changes under it.
  std::shared_ptr<const ProtectedSecret> password_;
};

}  // namespace qv::flatapi
