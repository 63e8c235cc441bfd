/*
 * Holds one connection to the legacy server and renews it when the server has died. InitInstance
 * creates the server object and then initialises it; Connect probes it through CheckServer first
 * and, on success, keeps the project, repository, user and protected password. When a probe fails,
 * CheckServer replays the kept creation arguments and, if connected, the kept login. These members
 * call one another under the same re-entrant lock, and failure texts gather in the shared
 * last-error string.
 */
#include "flatapi/legacy/legacy_back_end.h"

#include <string>

#include "flatapi/legacy/connection_timeout.h"
#include "flatapi/legacy/wide_text.h"
#include "platform/automation/bstr.h"
#include "platform/com/activation.h"
#include "platform/errors/com_error.h"
#include "platform/errors/errorinfo.h"
#include "platform/local_server/local_servers.h"
#include "platform/system/machine.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"
#include "shared/text/translate.h"

namespace qv::flatapi {
namespace {

// An empty name means this computer, and the comparison ignores case.
bool IsThisComputer(std::string_view machine) {
  return machine.empty() || qv::text::EqualsNoCase(machine, std::string_view(qv::sys::ComputerName()));
}

}  // namespace

LegacyBackEnd& LegacyBackEnd::Instance() {
  static LegacyBackEnd back_end;
  return back_end;
}

LegacyBackEnd::~LegacyBackEnd() { Unload(); }

// The getters lock only while they copy one value. Two reads in a row can straddle another
// thread's change unless the caller holds Lock() around both.
std::string LegacyBackEnd::UserName() const {
  std::lock_guard lock(mutex_);
  return user_;
}
IRemApiLink* LegacyBackEnd::Link() const {
  std::lock_guard lock(mutex_);
  return link_.get();
}
IRemApiLink5_5* LegacyBackEnd::Link55() const {
  std::lock_guard lock(mutex_);
  return link55_.get();
}
IRemApiLink6_0* LegacyBackEnd::Link60() const {
  std::lock_guard lock(mutex_);
  return link60_.get();
}
bool LegacyBackEnd::Initialised() const {
  std::lock_guard lock(mutex_);
  return initialised_;
}
bool LegacyBackEnd::Connected() const {
  std::lock_guard lock(mutex_);
  return connected_;
}
std::string LegacyBackEnd::Machine() const {
  std::lock_guard lock(mutex_);
  return machine_;
}
std::string LegacyBackEnd::DbPath() const {
  std::lock_guard lock(mutex_);
  return db_path_;
}
std::string LegacyBackEnd::LastError() const {
  std::lock_guard lock(mutex_);
  return last_error_;
}
void LegacyBackEnd::SetLastError(std::string text) {
  std::lock_guard lock(mutex_);
  last_error_ = std::move(text);
}
void LegacyBackEnd::ClearLastError() {
  std::lock_guard lock(mutex_);
  last_error_.clear();
}

void LegacyBackEnd::InstallActivation() {
  // A second creation reuses the activation installed by the first.
  if (servers_) return;
  // A process that has its own activation keeps it, and this back end then
  // has nothing to take out at unload.
  auto made = std::make_unique<qv::local_server::LocalServers>(qv::local_server::LocalServerOptions{});
  if (made->InstallIfNone()) servers_ = std::move(made);
}

void LegacyBackEnd::ReleaseReferences() {
  link60_.Release();
  link55_.Release();
  link_.Release();
}

bool LegacyBackEnd::CreateServer(std::string_view init_arg, std::string_view machine, int timeout_ms) {
  // The time-out bounded only the remote road's creation; a local creation
  // waits under the local-server layer's own start limit.
  (void)timeout_ms;
  ClearLastError();
  // Stored before any check, because CheckServer passes both texts to InitInstance when it has to
  // make the server again. On that path the arguments are views of these very members.
  init_arg_ = init_arg;
  machine_ = machine;
  if (!IsThisComputer(machine)) {
    SetLastError(qv::shared::Translate("Legacy server on another computer is not supported on this platform"));
    return false;
  }
  // The old references go first, so that the queries below, which write through the holders'
  // addresses, find them empty.
  ReleaseReferences();
  // A local server runs only in a process that installed the out-of-process
  // activation; the server's interfaces then cross through this module's
  // proxies.
  InstallActivation();
  CComPtr<IUnknown> made;
  HRESULT hr = CoCreateInstance(CLSID_RemApiLink, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IUnknown,
                                reinterpret_cast<void**>(&made));
  if (SUCCEEDED(hr)) hr = made->QueryInterface(IID_IRemApiLink, reinterpret_cast<void**>(&link_));
  if (FAILED(hr)) {
    // The text is taken before the release: error information belongs to the thread, and a further
    // call into the server could replace it.
    const std::string why = FailureText(hr);
    link_.Release();
    SetLastError(qv::shared::TranslateFmt("Cannot connect to database server<\\n>%s", {why}));
    return false;
  }
  initialised_ = true;
  // Servers of older versions lack these; that is no failure.
  link_->QueryInterface(IID_IRemApiLink5_5, reinterpret_cast<void**>(&link55_));
  // The results of both queries are ignored, so either pointer may stay null after a successful
  // creation. Callers have to test Link55() and Link60(), or ask GetExtension.
  link_->QueryInterface(IID_IRemApiLink6_0, reinterpret_cast<void**>(&link60_));
  return true;
}

// Needs the link that a successful CreateServer leaves. Both failure paths drop the references, so
// an uninitialised server is never kept for later calls.
int LegacyBackEnd::Initialise() {
  LONG ret = 0;
  const HRESULT hr = link_->QvapiInit(&ret);
  if (FAILED(hr)) {
    const std::string why = FailureText(hr);
    ReleaseReferences();
    SetLastError(qv::shared::TranslateFmt("Cannot initialize database server:<\\n>%s", {why}));
    return 1;
  }
  // Here 0 means failure, the reverse of Connect, where the server answers 0 for success.
  if (ret == 0) {  // the server's own "failed"
    ReleaseReferences();
    SetLastError(qv::shared::Translate("Cannot initialize database server"));
    return 1;
  }
  return 0;
}

int LegacyBackEnd::InitInstance(std::string_view init_arg, std::string_view machine) {
  std::lock_guard lock(mutex_);
  ClearLastError();
  const int timeout_ms = ReadConnectionTimeoutMs();
  if (!CreateServer(init_arg, machine, timeout_ms)) return 1;
  return Initialise();
}

int LegacyBackEnd::InitInstanceEx(std::string_view machine, int seconds) {
  std::lock_guard lock(mutex_);
  ClearLastError();
  WriteConnectionTimeoutSeconds(seconds);
  // The time-out comes from the argument, not from a second registry read, so a failed write does
  // not change it: 30 gives 30000. The empty first argument is also what a later re-creation will
  // use.
  if (!CreateServer("", machine, ConnectionTimeoutMsFromText(std::to_string(seconds)))) return 1;
  return Initialise();
}

void LegacyBackEnd::ReleaseServer() {
  std::lock_guard lock(mutex_);
  // A second release, or one before any creation, does nothing.
  if (!link_) return;
  LONG ignored = 0;
  link_->QvapiRelease(&ignored);
  ReleaseReferences();
  initialised_ = false;
  // Nothing reconnects once released: the kept password goes now.
  password_->Wipe();
}

int LegacyBackEnd::CheckServer() {
  std::lock_guard lock(mutex_);
  // Set ahead of the test so that the early return below already has its reason; it is cleared
  // once a link is known to exist.
  SetLastError(qv::shared::Translate("QvAPI server is not initialized"));
  if (!link_) return 1;
  ClearLastError();
  void* nothing = nullptr;
  // No object implements the null interface, so a live server must answer E_NOINTERFACE. Every
  // other result, even success, counts as a dead server and leads to re-creation.
  const HRESULT probe = link_->QueryInterface(IID_NULL, &nothing);
  if (nothing) static_cast<IUnknown*>(nothing)->Release();
  if (probe == E_NOINTERFACE) return 0;
  // Gone: made again, and connected again when it was.
  ReleaseReferences();
  int result = 1;
  if (initialised_) {
    // InitInstance takes the lock again, which works only because the mutex is re-entrant.
    result = InitInstance(init_arg_, machine_);
    if (result == 0 && connected_) {
      const ClearText password = password_->Reveal();
      // Connect calls CheckServer in turn. That inner probe meets the server just created, so the
      // recursion normally ends there with 0.
      result = Connect(db_path_, repository_, user_, password);
    }
  }
  if (result == 0) {
    ClearLastError();
  } else if (!LastError().empty()) {
    SetLastError(qv::shared::Translate("QvAPI server not responding"));
  }
  return result;
}

int LegacyBackEnd::Connect(std::string_view db_path, std::string_view repository, std::string_view user,
                           std::string_view password) {
  std::lock_guard lock(mutex_);
  int result = 1;
  ClearLastError();
  if (CheckServer() != 0) return result;
  // Preset to failure, so a server that returns without writing its answer is not taken for
  // connected.
  LONG ret = 1;
  const HRESULT hr = link_->Connect(Wide(db_path), Wide(repository), Wide(user), WideSecret(password), &ret);
  if (FAILED(hr)) {
    SetLastError(FailureText(hr));
    return result;
  }
  // A non-zero answer is handed back unchanged, and the texts kept from an earlier connect stay as
  // they were.
  result = ret;
  if (ret == 0) {
    // Copied first: the arguments may be the kept texts themselves.
    std::string kept_db(db_path), kept_repository(repository), kept_user(user);
    auto kept_password = std::make_unique<ProtectedSecret>();
    // The new secret is complete before the first member changes; the moves below do not throw, so
    // the kept login is replaced as a whole or not at all. password_ also never becomes null,
    // which ReleaseServer, CheckServer and Unload rely on.
    kept_password->Set(password);
    connected_ = true;
    db_path_ = std::move(kept_db);
    repository_ = std::move(kept_repository);
    user_ = std::move(kept_user);
    password_ = std::move(kept_password);
  }
  return result;
}

int LegacyBackEnd::Disconnect() {
  std::lock_guard lock(mutex_);
  int result = 1;
  ClearLastError();
  if (!link_) return result;
  LONG ret = 1;
  const HRESULT hr = link_->Disconnect(&ret);
  // Cleared ahead of the result check, so both outcomes leave the back end marked as disconnected.
  connected_ = false;
  if (FAILED(hr)) {
    SetLastError(FailureText(hr));
    return result;
  }
  return ret;
}

// False has two meanings: the query failed, with a text in LastError, or nothing had to be done
// because the interface was already held or the id is neither of the two. Only the pointer getters
// tell whether the interface is there.
bool LegacyBackEnd::GetExtension(REFIID iid) {
  std::lock_guard lock(mutex_);
  if (!link_) return false;
  // Stays S_OK when neither branch runs, so an interface already held does not produce the error
  // text below.
  HRESULT hr = S_OK;
  bool obtained = false;
  if (iid == IID_IRemApiLink5_5 && !link55_) {
    hr = link_->QueryInterface(IID_IRemApiLink5_5, reinterpret_cast<void**>(&link55_));
    obtained = SUCCEEDED(hr);
  } else if (iid == IID_IRemApiLink6_0 && !link60_) {
    hr = link_->QueryInterface(IID_IRemApiLink6_0, reinterpret_cast<void**>(&link60_));
    obtained = SUCCEEDED(hr);
  }
  if (FAILED(hr)) {
    SetLastError(qv::shared::TranslateFmt("%s.<\\n>Please install appropriate version of QvAPI server.",
                                          {FailureText(hr)}));
    return false;
  }
  return obtained;
}

void LegacyBackEnd::Unload() {
  std::lock_guard lock(mutex_);
  last_error_.clear();
  init_arg_.clear();
  machine_.clear();
  db_path_.clear();
  repository_.clear();
  user_.clear();
  // Wiped in place rather than reset, so the object stays usable for a later connect.
  password_->Wipe();
  ReleaseReferences();
  initialised_ = false;
  connected_ = false;
  // The references went first, so no call of ours still runs through the
  // activation; calls of others that reached it finish before it goes.
  servers_.reset();
}

}  // namespace qv::flatapi
