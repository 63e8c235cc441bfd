/*
 * Opens a logged-in connection by trying three connection classes in turn, each with its own
 * sequence of late-bound calls, and returns the first that gets through. The session texts are
 * read once from the process state and shared by the attempts, while the reason for each failure
 * is gathered for the final error. LetGoConnection is the counterpart that closes such a
 * connection.
 */
#include "flatapi/connect_thread/session_connection.h"

#include <memory>
#include <string_view>
#include <vector>

#include "flatapi/late_binding/late_call.h"
#include "flatapi/legacy/wide_text.h"
#include "flatapi/state/process_state.h"
#include "platform/com/activation.h"
#include "platform/errors/com_error.h"
#include "platform/text/utf.h"
#include "shared/text/exception.h"

namespace qv::flatapi {
namespace {
CComPtr<IDispatch> Create(const GUID& class_id) {
  CComPtr<IDispatch> object;
  const HRESULT hr = CoCreateInstance(class_id, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                      IID_IDispatch, reinterpret_cast<void**>(&object));
  // A success code that comes without an object is reported as E_POINTER, so callers never receive
  // null.
  if (FAILED(hr) || !object) throw qv::shared::Exception(qv::text::Utf16ToUtf8(qv::HResultMessage(FAILED(hr) ? hr : E_POINTER)));
  return object;
}

// A method called with texts; the password's wide copy is overwritten
// before it is freed.
void CallWithTexts(IDispatch* object, std::u16string_view name, const std::vector<std::string>& texts,
                   std::string_view password, bool with_password) {
  // Each text is held through a pointer, so growing the vector does not move the object whose
  // string an argument already borrows.
  std::vector<std::unique_ptr<Wide>> plain;
  std::vector<VARIANT> args;
  for (const std::string& text : texts) {
    plain.push_back(std::make_unique<Wide>(text));
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_BSTR;
    arg.bstrVal = *plain.back();
    args.push_back(arg);
  }
  std::unique_ptr<WideSecret> secret;
  // The flag decides, not the password's length: a blank password is still sent as the last
  // argument.
  if (with_password) {
    secret = std::make_unique<WideSecret>(password);
    VARIANT arg;
    VariantInit(&arg);
    arg.vt = VT_BSTR;
    arg.bstrVal = *secret;
    args.push_back(arg);
  }
  // The arguments are borrowed: the owners above free them.
  Invoke(object, name, DISPATCH_METHOD, args);
}

// The login texts apart from the password, copied once so that every attempt works with the same
// values.
struct Session {
  std::string server;
  std::string domain;
  std::string project;
  std::string user;
};

CComPtr<IDispatch> TryCurrent(const Session& session, std::string_view password) {
  CComPtr<IDispatch> connection = Create(kCurrentConnectionClass);
  try {
    CallWithTexts(connection.get(), u"InitConnectionEx", {session.server}, {}, false);
    CallWithTexts(connection.get(), u"ConnectProjectEx", {session.domain, session.project, session.user}, password,
                  true);
    // Set after the login but inside the try, so a failure here also releases the connection and
    // counts as a failed attempt.
    PutProperty(connection.get(), u"KeepConnection", Variant::Bool(true));
  } catch (...) {
    // A bound connection lets go of its server before it is dropped.
    try {
      // An error from the release is swallowed, so the rethrow below passes on the one that made
      // the attempt fail.
      CallMethod(connection.get(), u"ReleaseConnection");
    } catch (...) {
    }
    throw;
  }
  return connection;
}

// Makes the same two calls as TryCurrent but sets no KeepConnection.
CComPtr<IDispatch> TryOlder76(const Session& session, std::string_view password) {
  CComPtr<IDispatch> connection = Create(kConnectionClass76);
  CallWithTexts(connection.get(), u"InitConnectionEx", {session.server}, {}, false);
  CallWithTexts(connection.get(), u"ConnectProjectEx", {session.domain, session.project, session.user}, password, true);
  return connection;
}

CComPtr<IDispatch> TryOlder72(const Session& session, std::string_view password, OldestProjectName oldest) {
  CComPtr<IDispatch> connection = Create(kConnectionClass72);
  // With domain SALES and project Demo, kWithDomain gives SALES.Demo; an empty domain or
  // kProjectOnly gives Demo, so the name never starts with a stray full stop.
  const std::string project = oldest == OldestProjectName::kWithDomain && !session.domain.empty()
                                  ? session.domain + "." + session.project
                                  : session.project;
  CallWithTexts(connection.get(), u"InitConnection", {session.server, "", ""}, {}, false);
  CallWithTexts(connection.get(), u"ConnectProject", {project, session.user}, password, true);
  return connection;
}

std::string MessageOf(const std::exception& failure) { return failure.what(); }

}  // namespace

void CallWithPassword(IDispatch* object, std::u16string_view name, const std::vector<std::string>& texts,
                      std::string_view password) {
  CallWithTexts(object, name, texts, password, true);
}

// The parameter holds its own reference, so the object lives through both steps whatever the
// caller does with other references.
void LetGoConnection(CComPtr<IDispatch> connection) noexcept {
  if (!connection) return;
  // Each step has its own try, so an error while closing the project still lets the server be
  // released. The state is asked first, and a step whose property is false is skipped.
  try {
    if (GetProperty(connection.get(), u"ProjectConnected").AsBool()) CallMethod(connection.get(), u"DisconnectProject");
  } catch (...) {
  }
  try {
    if (GetProperty(connection.get(), u"Connected").AsBool()) CallMethod(connection.get(), u"ReleaseConnection");
  } catch (...) {
  }
}


CComPtr<IDispatch> OpenSessionConnection(OldestProjectName oldest) {
  const ProcessState& state = ProcessState::Instance();
  const Session session{state.SessionServer(), state.SessionDomain(), state.SessionProject(), state.SessionUser()};
  const ClearText password = state.SessionPassword();
  std::string attempts;
  // Only a std::exception leads on to the next class; anything else thrown leaves the function at
  // once.
  try {
    return TryCurrent(session, password);
  } catch (const std::exception& e) {
    attempts = "Qv8.0: " + MessageOf(e);
  }
  try {
    return TryOlder76(session, password);
  } catch (const std::exception& e) {
    attempts += "\r\n\r\nQv7.6: " + MessageOf(e);
  }
  try {
    return TryOlder72(session, password, oldest);
  } catch (const std::exception& e) {
    attempts += "\r\n\r\nQv7.2: " + MessageOf(e);
  }
  // Reached only when all three attempts failed, so the text holds three reasons, the current
  // class first.
  throw qv::shared::Exception(attempts);
}

}  // namespace qv::flatapi
