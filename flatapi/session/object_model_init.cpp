/*
 * Makes the session's main connection by trying three connection classes, newest first, and leaves
 * it in ProcessState with the server version that goes with it. ObjectModelInit reads the
 * placement settings once and runs TryClass for each class until one returns. TryClass creates the
 * object on a named host, in a process of its own or here, holds it, binds it and sets the
 * version; any failure comes back as an exception. The caller then empties the hold and adds the
 * reason to the last error.
 */
#include "flatapi/session/object_model_init.h"

#include <exception>

#include "flatapi/connect_thread/session_connection.h"
#include "flatapi/late_binding/late_call.h"
#include "flatapi/session/local_activation.h"
#include "flatapi/state/process_state.h"
#include "flatapi/state/server_version.h"
#include "platform/com/activation.h"
#include "platform/errors/com_error.h"
#include "platform/text/utf.h"
#include "shared/settings/product_settings.h"
#include "shared/text/exception.h"
#include "shared/text/translate.h"

namespace qv::flatapi {
namespace {

// Where the connection object is made.
struct Placement {
  std::string host;        // a named machine: remote activation
  bool ownProcess = false;  // here, but only as a local server
};

// Without "Zephhost" the host stays empty, which TryClass takes as "make it here". Both settings
// may be present; the host is then looked at first.
Placement ReadPlacement() {
  Placement placement;
  std::string host;
  if (qv::shared::ReadWindowsIniValue("?qvclientdllcnfg?", "Zephhost", host)) placement.host = host;
  std::string enable;
  placement.ownProcess =
      qv::shared::ReadWindowsIniValue("?zeph_surrogateprocess?", "Enable", enable) && enable == "1";
  return placement;
}

// A call can report success and still give no object; the message is then that of E_POINTER, as a
// success code would explain nothing.
[[noreturn]] void RaiseCreation(HRESULT hr) {
  throw qv::shared::Exception(qv::text::Utf16ToUtf8(qv::HResultMessage(FAILED(hr) ? hr : E_POINTER)));
}

CComPtr<IDispatch> CreateRemote(const GUID& class_id, const std::string& host) {
  // server points into this buffer, so the name must live until CoCreateInstanceEx has returned.
  std::u16string name = qv::text::Utf8ToUtf16(host);
  COSERVERINFO server{0, reinterpret_cast<LPWSTR>(name.data()), nullptr, 0};
  MULTI_QI wanted{&IID_IDispatch, nullptr, S_OK};
  const HRESULT hr = CoCreateInstanceEx(class_id, nullptr, CLSCTX_REMOTE_SERVER, &server, 1, &wanted);
  CComPtr<IDispatch> object;
  // Attached before the results are checked, so a reference that did arrive is released when the
  // line below raises. Attach takes it over without adding another.
  if (wanted.pItf) {
    object.Attach(static_cast<IDispatch*>(wanted.pItf));
  }
  // The call and the requested interface report separately: the call's own failure is named first,
  // then the interface's.
  if (FAILED(hr) || FAILED(wanted.hr) || !object) RaiseCreation(FAILED(hr) ? hr : wanted.hr);
  return object;
}

CComPtr<IDispatch> CreateHere(const GUID& class_id, DWORD context) {
  CComPtr<IDispatch> object;
  const HRESULT hr = CoCreateInstance(class_id, nullptr, context, IID_IDispatch, reinterpret_cast<void**>(&object));
  if (FAILED(hr) || !object) RaiseCreation(hr);
  return object;
}

constexpr DWORD kHere = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER;

bool Connected(IDispatch* connection) { return GetProperty(connection, u"Connected").AsBool(); }

// Made, held and bound; raises with the step's reason. The connection is
// held before it is bound, as the host sees it held while binding fails.
void TryClass(const GUID& class_id, const Placement& placement, bool remote_allowed, bool current,
              std::string_view server) {
  ProcessState& state = ProcessState::Instance();
  CComPtr<IDispatch> connection;
  // A named host wins over the process setting. The separate process is for the current class
  // alone, so an older class made here may run in process even when "Enable" is "1".
  if (remote_allowed && !placement.host.empty()) {
    connection = CreateRemote(class_id, placement.host);
  } else if (current && placement.ownProcess) {
    SessionActivation::Instance().EnsureInstalled();
    connection = CreateHere(class_id, CLSCTX_LOCAL_SERVER);
  } else {
    connection = CreateHere(class_id, kHere);
  }
  state.HoldConnection(connection.get());
  if (!Connected(connection.get())) {
    if (class_id == kConnectionClass72) {
      CallMethod(connection.get(), u"InitConnection", {Variant::Text(server), Variant::Text(""), Variant::Text("")});
    } else {
      CallMethod(connection.get(), u"InitConnectionEx", {Variant::Text(server)});
    }
  }
  // The current class is asked for its version, while the older two get fixed ones. Later choices
  // rest on this number: with 750 the second connection logs in through ConnectProjectEx and step
  // times are dates, with 720 it uses ConnectProject and the times are texts.
  if (current) {
    state.SetServerVersion(ReadServerVersion(connection.get()));
  } else {
    state.SetServerVersion(class_id == kConnectionClass76 ? 750 : 720);
  }
}

std::string MessageOf(const std::exception& failure) { return failure.what(); }

}  // namespace

// Each sentence is translated on its own, so the line breaks stay outside the texts that are
// looked up.
std::string AddInHintText() {
  return qv::shared::Translate("Your connection to the Nimbrel server failed.") + "\r\n" +
         qv::shared::Translate("You must install the latest Nimbrel Connectivity Add-in.") + "\r\n" +
         qv::shared::Translate(
             "To install, on the main Nimbrel Login window, click the Add-in Page link. Then click the Nimbrel "
             "Connectivity link. On the Nimbrel Connectivity Add-in page, click the Download Add-in link to "
             "download the add-in.");
}

int ObjectModelInit(std::string_view server) {
  ProcessState& state = ProcessState::Instance();
  state.ClearLastErrorText();
  // The last error is already cleared at this point, so a repeated call with a connection held
  // returns 0 with no old message left behind.
  if (state.ConnectionHeld()) return 0;
  const Placement placement = ReadPlacement();
  try {
    TryClass(kCurrentConnectionClass, placement, true, true, server);
    return 0;
  } catch (const std::exception& failure) {
    // TryClass holds the object before binding it, so a failed one may still be held. Left there,
    // it would make the next call return 0 at the check above.
    state.HoldConnection(nullptr);
    state.SetLastErrorText("Qv8.0: " + MessageOf(failure));
  }
  try {
    TryClass(kConnectionClass76, placement, true, false, server);
    return 0;
  } catch (const std::exception& failure) {
    state.HoldConnection(nullptr);
    // Added to the text so far: if the first two classes fail with A and B, it reads "Qv8.0: A",
    // two line breaks, "Qv7.6: B".
    state.SetLastErrorText(state.LastErrorText() + "\r\n\r\nQv7.6: " + MessageOf(failure));
  }
  try {
    // Remote activation is switched off for this class, so a named host is passed over and the
    // object is made here.
    TryClass(kConnectionClass72, placement, false, false, server);
    return 0;
  } catch (const std::exception& failure) {
    state.HoldConnection(nullptr);
    state.SetLastErrorText(state.LastErrorText() + "\r\n\r\nQv7.2: " + MessageOf(failure));
  }
  // What the user can do comes first; the reasons of the three steps stay
  // after it, since only they tell a class that is not registered (the
  // set-up program was not run) from a server that refused.
  state.SetLastErrorText(AddInHintText() + "\r\n\r\n" + state.LastErrorText());
  return 1;
}

}  // namespace qv::flatapi
