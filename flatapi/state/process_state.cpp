/*
 * Keeps the session's fields behind one mutex, with getters that copy out and setters that
 * replace. Members that give up an object swap it into a local declared outside the locked block,
 * so its release or wiping runs after the mutex is free. The password follows the same pattern
 * through a shared pointer, which lets a reader go on using a secret that another thread has just
 * replaced.
 */
#include "flatapi/state/process_state.h"

#include <mutex>
#include <utility>

namespace qv::flatapi {
namespace {

// True for an empty text as well, since no other character is found in it.
bool OnlyWhiteSpace(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

}  // namespace

ProcessState& ProcessState::Instance() {
  // The language runs this initialisation once, even when several threads arrive together.
  static ProcessState state;
  return state;
}

std::string ProcessState::LastErrorText() const {
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  return last_error_;
}

void ProcessState::SetLastErrorText(std::string text) {
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  last_error_ = std::move(text);
}

void ProcessState::ClearLastErrorText() {
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  last_error_.clear();
}

// Reading and emptying happen under one lock, so two threads cannot both take the same text. A
// stored " \r\n" answers empty and stays stored.
std::string ProcessState::TakeLastErrorText() {
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  if (OnlyWhiteSpace(last_error_)) return {};
  std::string text = std::move(last_error_);
  // A moved-from string has no guaranteed content, so it is emptied explicitly.
  last_error_.clear();
  return text;
}

CComPtr<IDispatch> ProcessState::HeldConnection() const {
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  return connection_;
}

bool ProcessState::ConnectionHeld() const {
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  return static_cast<bool>(connection_);
}

void ProcessState::HoldConnection(IDispatch* connection) {
  // Releasing a COM object can run foreign code; under the mutex, that code could call back into
  // this class and block on it.
  CComPtr<IDispatch> replaced(connection);
  {
    std::lock_guard<qv::locks::Mutex> hold(mutex_);
    std::swap(replaced, connection_);
  }
  // `replaced` now holds the old connection, released here, outside.
}

CComPtr<IDispatch> ProcessState::CurrentList() const {
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  return current_list_;
}

void ProcessState::SetCurrentList(IDispatch* list) {
  CComPtr<IDispatch> replaced(list);
  {
    std::lock_guard<qv::locks::Mutex> hold(mutex_);
    std::swap(replaced, current_list_);
  }
}

ProcessState::LockOwner ProcessState::LastLockOwner() const {
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  return lock_owner_;
}

void ProcessState::SetLastLockOwner(LockOwner owner) {
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  lock_owner_ = std::move(owner);
}

bool ProcessState::LegacyMode() const {
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  return legacy_;
}

void ProcessState::SetLegacyMode(bool on) {
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  legacy_ = on;
}

int ProcessState::ServerVersion() const {
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  return version_;
}

void ProcessState::SetServerVersion(int version) {
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  version_ = version;
}

int ProcessState::LanOnlyMode() const {
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  return lan_only_;
}

void ProcessState::SetLanOnlyMode(int mode) {
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  lan_only_ = mode;
}

bool ProcessState::ComInitialized() const {
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  return com_initialized_;
}

void ProcessState::SetComInitialized(bool done) {
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  com_initialized_ = done;
}

std::string ProcessState::SessionServer() const {
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  return server_;
}

void ProcessState::SetSessionServer(std::string_view server) {
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  server_ = server;
}

std::string ProcessState::SessionDomain() const {
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  return domain_;
}

void ProcessState::SetSessionDomain(std::string_view domain) {
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  domain_ = domain;
}

std::string ProcessState::SessionProject() const {
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  return project_;
}

void ProcessState::SetSessionProject(std::string_view project) {
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  project_ = project;
}

std::string ProcessState::SessionUser() const {
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  return user_;
}

void ProcessState::SetSessionUser(std::string_view user) {
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  user_ = user;
}

// Encryption runs before the lock is taken. When it fails, the new, empty secret still replaces
// the old one, so the previous password is not kept either.
bool ProcessState::SetSessionPassword(std::string_view password) {
  auto made = std::make_shared<ProtectedSecret>();
  const bool kept = made->Set(password);
  std::shared_ptr<const ProtectedSecret> replaced(std::move(made));
  {
    std::lock_guard<qv::locks::Mutex> hold(mutex_);
    std::swap(replaced, password_);
  }
  return kept;
}

ClearText ProcessState::SessionPassword() const {
  std::shared_ptr<const ProtectedSecret> held;
  {
    std::lock_guard<qv::locks::Mutex> hold(mutex_);
    // Sharing ownership keeps the secret alive while Reveal decrypts it outside the lock, even if
    // ForgetPassword runs meanwhile.
    held = password_;
  }
  if (!held) return ClearText();
  return held->Reveal();
}

bool ProcessState::HasSessionPassword() const {
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  // An empty password leaves a secret object that holds nothing, so the pointer alone does not
  // answer the question.
  return password_ && !password_->Empty();
}

// The secret's destructor does the wiping, here or when the last reader still sharing it lets go.
void ProcessState::ForgetPassword() {
  std::shared_ptr<const ProtectedSecret> wiped;
  {
    std::lock_guard<qv::locks::Mutex> hold(mutex_);
    std::swap(wiped, password_);
  }
}

void ProcessState::Reset() {
  // Locals are destroyed in reverse order of declaration: the secret, then the list, then the
  // connection. This order, not that of the swaps, releases the list before the connection it came
  // from, so keep it.
  CComPtr<IDispatch> released;
  CComPtr<IDispatch> list;
  std::shared_ptr<const ProtectedSecret> wiped;
  {
    std::lock_guard<qv::locks::Mutex> hold(mutex_);
    // The list came from the connection: it goes first.
    std::swap(list, current_list_);
    std::swap(released, connection_);
    last_error_.clear();
    lock_owner_ = LockOwner{};
    legacy_ = false;
    version_ = kVersionUnknown;
    lan_only_ = -1;
    com_initialized_ = false;
    server_.clear();
    domain_.clear();
    project_.clear();
    user_.clear();
    std::swap(wiped, password_);
  }
}

}  // namespace qv::flatapi
