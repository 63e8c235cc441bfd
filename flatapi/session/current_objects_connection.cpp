/*
 * Keeps a second object-model connection beside the session's held one. Prepare first checks that
 * the held connection has a project open, then makes a connection from the newest class that
 * works, binds it to the session's server, logs it in if needed and stores it. Get hands out what
 * Prepare stored, and Release gives it up. The session's server, project, user and version all
 * come from ProcessState, which also receives the error texts, while mutex_ guards the stored
 * pointer.
 */
#include "flatapi/session/current_objects_connection.h"

#include <exception>
#include <mutex>
#include <string>
#include <utility>

#include "flatapi/connect_thread/session_connection.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/session/local_activation.h"
#include "flatapi/state/process_state.h"
#include "platform/com/activation.h"
#include "platform/errors/com_error.h"
#include "platform/text/utf.h"
#include "shared/settings/product_settings.h"
#include "shared/text/exception.h"
#include "shared/text/translate.h"

namespace qv::flatapi {
namespace {

constexpr int kConnectProjectExFrom = 750;
constexpr int kKeepConnectionFrom = 800;

struct Attempt {
  const GUID* classId;
  const char* label;
};

// Tried from top to bottom; the label goes in front of the failure's message to tell which class
// it came from.
constexpr Attempt kAttempts[] = {
    {&kCurrentConnectionClass, "Qv8.0: "},
    {&kConnectionClass76, "Qv7.6: "},
    {&kConnectionClass72, "Qv7.2: "},
};

// A missing value and any text other than "1" both mean no separate process.
bool InOwnProcess() {
  std::string enable;
  return qv::shared::ReadWindowsIniValue("?zeph_surrogateprocess?", "Enable", enable) && enable == "1";
}

CComPtr<IDispatch> Create(const GUID& class_id, bool own_process) {
  // The activation must be in place before CoCreateInstance, since the context below then allows a
  // local server and no in-process one.
  if (own_process) SessionActivation::Instance().EnsureInstalled();
  const DWORD context = own_process ? CLSCTX_LOCAL_SERVER : CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER;
  CComPtr<IDispatch> object;
  const HRESULT hr = CoCreateInstance(class_id, nullptr, context, IID_IDispatch, reinterpret_cast<void**>(&object));
  // A success code without an object counts as a failure too and is reported as E_POINTER.
  if (FAILED(hr) || !object) {
    throw qv::shared::Exception(qv::text::Utf16ToUtf8(qv::HResultMessage(FAILED(hr) ? hr : E_POINTER)));
  }
  return object;
}

bool Flag(IDispatch* connection, std::u16string_view name) { return GetProperty(connection, name).AsBool(); }

// Made and bound to the session's server, the classes newest first.
CComPtr<IDispatch> MakeBound(ProcessState& state) {
  const bool own_process = InOwnProcess();
  for (const Attempt& attempt : kAttempts) {
    try {
      CComPtr<IDispatch> connection = Create(*attempt.classId, own_process);
      // A connection that already reports itself connected is not bound again. The oldest class is
      // bound through InitConnection with three arguments, the other two through InitConnectionEx
      // with the server alone.
      if (!Flag(connection.get(), u"Connected")) {
        if (attempt.classId == &kConnectionClass72) {
          CallMethod(connection.get(), u"InitConnection",
                     {Variant::Text(state.SessionServer()), Variant::Text(""), Variant::Text("")});
        } else {
          CallMethod(connection.get(), u"InitConnectionEx", {Variant::Text(state.SessionServer())});
        }
      }
      return connection;
    } catch (const std::exception& failure) {
      const std::string text = std::string(attempt.label) + failure.what();
      state.SetLastErrorText(attempt.classId == &kConnectionClass72 ? "\r\n\r\n" + text : text);
    }
  }
  throw qv::shared::Exception(state.LastErrorText());
}

// The session's server version picks the call: 720 uses ConnectProject, which is given no domain,
// while 750 and 800 use ConnectProjectEx with the domain first. The two properties at the end are
// put from 800 on, after the login has succeeded.
void LogIn(IDispatch* connection, ProcessState& state) {
  const ClearText password = state.SessionPassword();
  if (state.ServerVersion() < kConnectProjectExFrom) {
    CallWithPassword(connection, u"ConnectProject", {state.SessionProject(), state.SessionUser()}, password);
    return;
  }
  CallWithPassword(connection, u"ConnectProjectEx",
                   {state.SessionDomain(), state.SessionProject(), state.SessionUser()}, password);
  if (state.ServerVersion() >= kKeepConnectionFrom) {
    PutProperty(connection, u"IgnoreHtmlFormat", Variant::Bool(true));
    PutProperty(connection, u"KeepConnection", Variant::Bool(true));
  }
}

}  // namespace

CurrentObjectsConnection& CurrentObjectsConnection::Instance() {
  static CurrentObjectsConnection held;
  return held;
}

int CurrentObjectsConnection::Prepare() {
  ProcessState& state = ProcessState::Instance();
  state.ClearLastErrorText();
  const CComPtr<IDispatch> held = state.HeldConnection();
  if (!held || !Flag(held.get(), u"Connected") || !Flag(held.get(), u"ProjectConnected")) {
    // Release locks mutex_ itself, so it has to run before this method takes the lock. The second
    // connection goes as soon as the first has no project.
    Release();
    state.SetLastErrorText(qv::shared::Translate("Connection is not available."));
    return 1;
  }
  // Held through making and login, so a second caller waits here and then finds connection_ set
  // instead of making another.
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  if (connection_) return 0;
  CComPtr<IDispatch> made = MakeBound(state);
  try {
    // A connection the object model hands out already logged in (a shared
    // one) is ready as it is.
    if (!Flag(made.get(), u"ProjectConnected")) LogIn(made.get(), state);
  } catch (const std::exception& failure) {
    state.SetLastErrorText(failure.what());
    // connection_ has not been set yet, so the half-ready object is let go here and the next
    // Prepare starts afresh.
    LetGoConnection(std::move(made));
    throw qv::shared::Exception(state.LastErrorText());
  }
  connection_ = std::move(made);
  return 0;
}

// The caller gets a reference of its own, taken under the lock, so a Release running meanwhile
// cannot free the object under it.
CComPtr<IDispatch> CurrentObjectsConnection::Get() const {
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  return connection_;
}

void CurrentObjectsConnection::Release() noexcept {
  // The pointer is moved out under the lock and let go after it, so the disconnecting does not
  // hold up other users of mutex_. With nothing stored, LetGoConnection is handed a null pointer.
  CComPtr<IDispatch> released;
  {
    std::lock_guard<qv::locks::Mutex> hold(mutex_);
    released = std::move(connection_);
  }
  LetGoConnection(std::move(released));
}

}  // namespace qv::flatapi
