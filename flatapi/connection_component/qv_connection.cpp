/*
 * Opens and closes a project through one COM connection object and keeps the component's own
 * state, its registered providers and its events in step with it. Changing a connection text
 * closes an open project first, and a later Connect builds a new object from the stored texts. A
 * connection handed in from outside takes over instead: its names and open state are copied in,
 * and Connect and Disconnect then do nothing. When a project becomes open, both ways keep one
 * order: projectOpen_ is set, providers are told, project parameters are read, and OnConnected
 * fires last.
 */
#include "flatapi/connection_component/qv_connection.h"

#include <algorithm>

#include "client/idl/zeph.h"
#include "flatapi/connection_component/connection_listener.h"
#include "flatapi/field_metadata/interface_calls.h"
#include "platform/com/activation.h"
#include "platform/com/connection_point.h"
#include "platform/text/case.h"
#include "platform/text/utf.h"
#include "shared/text/exception.h"
#include "shared/text/translate.h"
#include "shared/ui/form/utilities.h"

namespace qv::flatapi {

using metadata::BstrArg;
using metadata::BstrOut;
using metadata::Check;
using metadata::FaceOf;
using metadata::IsTrue;
using qv::shared::Translate;
using qv::shared::TranslateFmt;

namespace {

constexpr char kTrue[] = "True";
constexpr char kFalse[] = "False";

// The texts of the project parameters the component reads.
bool ProjectParam(IProjectProperties* properties, const char* name, std::string& value) {
  // An absent parameter answers false and leaves value as it was.
  VARIANT_BOOL exists = VARIANT_FALSE;
  Check(properties->get_IsParam(BstrArg(name), &exists));
  if (!IsTrue(exists)) return false;
  VARIANT key;
  VariantInit(&key);
  key.vt = VT_BSTR;
  key.bstrVal = qv::AllocBstr(qv::text::Utf8ToUtf16(name));
  BstrOut text;
  // The result is kept until the key's string is freed; checking it at once would leak the string
  // when the read fails.
  const HRESULT hr = properties->get_ParamValue(key, &text);
  VariantClear(&key);
  Check(hr);
  value = text.Text();
  return true;
}

CComPtr<IProjectProperties> PropertiesOf(IQvConnection* connection) {
  CComPtr<IDispatch> properties;
  Check(connection->get_ProjectProperties(&properties));
  return metadata::RequiredFaceOf<IProjectProperties>(properties.get());
}

}  // namespace

TQvConnection::TQvConnection() = default;

TQvConnection::~TQvConnection() {
  destroying_ = true;
  try {
    if (projectOpen_) Disconnect();
  } catch (const std::exception& e) {
    qv::ui::DebugOutFmt("destructor TQvConnection.Destroy raised error: %s", {std::string(e.what())});
  }
  // The list is emptied before the calls, so a provider that answers ConnectionGone with
  // RemoveProvider finds nothing to erase and cannot disturb this loop.
  const std::vector<TQvConnectionListener*> providers = providers_;
  providers_.clear();
  for (TQvConnectionListener* provider : providers) {
    try {
      provider->ConnectionGone(*this);
    } catch (const std::exception& e) {
      qv::ui::DebugOutFmt("destructor TQvConnection.Destroy raised error: %s", {std::string(e.what())});
    } catch (...) {
      qv::ui::DebugOutFmt("destructor TQvConnection.Destroy raised error: %s", {std::string("unknown error")});
    }
  }
  try {
    // An object of its own that a failed connect left bound lets go of the
    // server too: a bound connection keeps itself alive until it does.
    if (connection_ && !attached_) connection_->ReleaseConnection();
    // With an object still held, attaching null also ends the event subscription. AddRef and
    // Release here count nothing, so an object left advised could go on calling a destroyed
    // component.
    AttachConnection(nullptr);
  } catch (...) {
    // The held object goes whatever it answers.
    connection_ = nullptr;
  }
}

// Calling an empty std::function throws, so an event nobody has set is skipped.
void TQvConnection::Fire(const NotifyEvent& event) {
  if (event) event(*this);
}

void TQvConnection::ChangeText(std::string& field, std::string_view value) {
  if (attached_ || field == value) return;
  // The project closes under the old text and the new one is stored after that: if Disconnect
  // raises, the field keeps its former value.
  if (projectOpen_) Disconnect();
  field = value;
}

void TQvConnection::SetServerName(std::string_view value) { ChangeText(serverName_, value); }
void TQvConnection::SetDBName(std::string_view value) { ChangeText(dbName_, value); }
void TQvConnection::SetUserName(std::string_view value) { ChangeText(userName_, value); }

void TQvConnection::SetPassword(std::string_view value) {
  // The comparison has its own scope, so the clear copy is gone before Disconnect calls out to
  // handlers and providers. Setting the password already held, or an empty one when none is held,
  // leaves an open project alone.
  if (attached_) return;
  {
    const ClearText held = password_.Reveal();
    if (!password_.Empty() && held.View() == value) return;
    if (password_.Empty() && value.empty()) return;
  }
  if (projectOpen_) Disconnect();
  if (value.empty()) {
    password_.Wipe();
  } else if (!password_.Set(value)) {
    throw qv::shared::Exception(Translate("The password cannot be kept protected."));
  }
}

// Unlike the project password, this neither closes an open project nor looks at attached_; the
// value counts at the next InitConnection.
void TQvConnection::SetDomainPassword(std::string_view value) {
  if (value.empty()) {
    domainPassword_.Wipe();
  } else if (!domainPassword_.Set(value)) {
    throw qv::shared::Exception(Translate("The password cannot be kept protected."));
  }
}

void TQvConnection::SetConnected(bool value) {
  if (loading_) {
    connectWhenLoaded_ = value;
    return;
  }
  if (value == projectOpen_) return;
  if (value) {
    Connect();
  } else {
    Disconnect();
  }
}

void TQvConnection::Loaded() {
  // The flag goes first: with loading_ still set, SetConnected would only store the value again
  // and not connect.
  loading_ = false;
  if (connectWhenLoaded_) SetConnected(true);
}

void TQvConnection::CreateConnection() {
  CComPtr<IQvConnection> connection;
  Check(CoCreateInstance(CLSID_QvConnection, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IQvConnection,
                         reinterpret_cast<void**>(&connection)));
  connection_ = connection;
  // The sink is in place before Connect calls InitConnection and ConnectProject, so progress
  // raised during them can already arrive.
  Advise();
}

// Progress events are optional: an object without the container or the connection point can still
// connect, and the cookie stays 0.
void TQvConnection::Advise() {
  sinkCookie_ = 0;
  if (!connection_) return;
  const CComPtr<IConnectionPointContainer> container = FaceOf<IConnectionPointContainer>(connection_.get());
  if (!container) return;
  CComPtr<IConnectionPoint> point;
  if (container->FindConnectionPoint(DIID__DIProgressEvents, &point) != S_OK || !point) return;
  DWORD cookie = 0;
  if (point->Advise(static_cast<IDispatch*>(this), &cookie) == S_OK) sinkCookie_ = cookie;
}

// Must run while connection_ still holds the advised object, as the cookie means nothing to
// another one. It is zeroed whatever the server answers, so a second call does nothing.
void TQvConnection::Unadvise() {
  if (!connection_ || sinkCookie_ == 0) return;
  const CComPtr<IConnectionPointContainer> container = FaceOf<IConnectionPointContainer>(connection_.get());
  CComPtr<IConnectionPoint> point;
  if (container && container->FindConnectionPoint(DIID__DIProgressEvents, &point) == S_OK && point) {
    point->Unadvise(sinkCookie_);
  }
  sinkCookie_ = 0;
}

void TQvConnection::Connect() {
  if (attached_) return;
  // OnConnect comes before the connection texts are read, so a handler may still change them for
  // this attempt.
  Fire(OnConnect);
  // An object left by a failed attempt is used again.
  if (!connection_) CreateConnection();
  {
    const ClearText domainPassword = domainPassword_.Reveal();
    Check(connection_->InitConnection(BstrArg(serverName_), BstrArg(domainName_), BstrArg(domainPassword.View())));
  }
  {
    const ClearText password = password_.Reveal();
    // The wide copy of the password is overwritten before it is freed.
    std::u16string wide = qv::text::Utf8ToUtf16(password.View());
    BSTR argument = qv::AllocBstr(wide);
    WipeText(wide);
    // The result is checked only after the argument is wiped and freed, since Check raises on
    // failure and would skip both. The length counts UTF-16 units: a password of 8 units clears 16
    // bytes.
    const HRESULT hr = connection_->ConnectProject(BstrArg(dbName_), BstrArg(userName_), argument);
    WipeMemory(argument, qv::BstrView(argument).size() * sizeof(char16_t));
    SysFreeString(argument);
    Check(hr);
  }
  // Set before the calls below because ReadVcsSettings raises while it is false and providers may
  // ask Connected. Providers hear of the opening before the version-control state is read;
  // OnConnected handlers find it settled.
  projectOpen_ = true;
  NotifyProviders();
  ReadVcsSettings();
  Fire(OnConnected);
}

void TQvConnection::Disconnect() {
  if (attached_) return;
  if (projectOpen_) {
    // Handlers run before the close, with Connected still true and the object still held.
    Fire(OnDisconnected);
    if (connection_) {
      // Edits in progress end while the project is still open: a provider
      // that posts automatically would otherwise lose its changes.
      TellProviders(&TQvConnectionListener::ConnectionClosing);
      // The binding goes whatever the server answers: the object is let go.
      const HRESULT closed = connection_->DisconnectProject();
      connection_->ReleaseConnection();
      Unadvise();
      // The object and the flag are cleared before providers are told and before a refused close
      // is raised, so a server error does not leave the component looking open.
      connection_ = nullptr;
      projectOpen_ = false;
      NotifyProviders();
      vcsState_ = kVcsNotRead;
      Check(closed);
      return;
    }
    projectOpen_ = false;
  }
  // Also reached when no project was open; providers are told all the same.
  NotifyProviders();
  vcsState_ = kVcsNotRead;
}

void TQvConnection::ReadVcsSettings() {
  // Off is set before anything can raise, so a failed read leaves "off" and not "not read". A VCS
  // value of "y" turns it on and goes on to the type list; "N" or a missing parameter leaves that
  // list empty.
  vcsState_ = kVcsOff;
  vcsSupportedTypes_.clear();
  if (!projectOpen_ || !connection_) throw qv::shared::Exception(Translate("Project not connected"));
  const CComPtr<IProjectProperties> properties = PropertiesOf(connection_.get());
  std::string value;
  if (ProjectParam(properties.get(), "VCS", value) && qv::text::EqualsNoCase(value, "Y")) vcsState_ = kVcsOn;
  if (vcsState_ == kVcsOn && ProjectParam(properties.get(), "TypesUnderVcs", value)) vcsSupportedTypes_ = value;
}

void TQvConnection::NotifyProviders() { TellProviders(&TQvConnectionListener::ConnectionChanged); }

void TQvConnection::TellProviders(void (TQvConnectionListener::*call)(TQvConnection&)) {
  // A provider may leave while it is told.
  const std::vector<TQvConnectionListener*> told = providers_;
  for (TQvConnectionListener* provider : told) {
    // Looking in the current list first keeps a provider that an earlier one removed, and perhaps
    // destroyed, from being called. One added meanwhile waits for the next round.
    if (std::find(providers_.begin(), providers_.end(), provider) != providers_.end()) (provider->*call)(*this);
  }
}

void TQvConnection::AddProvider(TQvConnectionListener* provider) {
  // A provider is kept once at most, so registering twice does not make it hear a change twice.
  if (provider && std::find(providers_.begin(), providers_.end(), provider) == providers_.end()) {
    providers_.push_back(provider);
  }
}

void TQvConnection::RemoveProvider(TQvConnectionListener* provider) {
  providers_.erase(std::remove(providers_.begin(), providers_.end(), provider), providers_.end());
}

void TQvConnection::AttachConnection(IQvConnection* connection) {
  // Handing in the object already held, or null when there is none, changes nothing, not even
  // attached_.
  if (connection == connection_.get()) return;
  // Has to come before attached_ is set, since Disconnect returns at once afterwards.
  if (!attached_) Disconnect();
  attached_ = true;
  Unadvise();
  connection_ = connection;
  Advise();
  if (!connection_) return;
  // False after the component's own project, which Disconnect has just closed; true only when the
  // object replaced was itself attached with its project open.
  const bool wasOpen = projectOpen_;
  VARIANT_BOOL bound = VARIANT_FALSE;
  Check(connection_->get_Connected(&bound));
  if (IsTrue(bound)) {
    BstrOut server;
    Check(connection_->get_ServerName(&server));
    serverName_ = server.Text();
    VARIANT_BOOL open = VARIANT_FALSE;
    Check(connection_->get_ProjectConnected(&open));
    projectOpen_ = IsTrue(open);
    if (projectOpen_) {
      BstrOut project;
      Check(connection_->get_ProjectName(&project));
      dbName_ = project.Text();
      BstrOut user;
      Check(connection_->get_UserName(&user));
      userName_ = user.Text();
    }
  } else {
    projectOpen_ = false;
  }
  if (projectOpen_ == wasOpen) return;
  NotifyProviders();
  if (projectOpen_) {
    ReadVcsSettings();
  } else {
    vcsState_ = kVcsNotRead;
  }
  // Cleared first, so a project without the parameter does not inherit the former project's tool.
  textCompareApp_.clear();
  if (projectOpen_) {
    std::string value;
    if (ProjectParam(PropertiesOf(connection_.get()).get(), "TEXTCOMPAREAPP", value)) textCompareApp_ = value;
  }
  Fire(projectOpen_ ? OnConnected : OnDisconnected);
}

TComponentStream TQvConnection::WriteProperties() const {
  // The passwords stay out: a form's stream is a file anyone may read.
  return {{"ServerName", serverName_}, {"DBName", dbName_},         {"UserName", userName_},
          {"DomainName", domainName_}, {"Connected", projectOpen_ ? kTrue : kFalse}};
}

void TQvConnection::ReadProperties(const TComponentStream& stream) {
  BeginLoading();
  for (const auto& [name, value] : stream) {
    if (name == "ServerName") {
      SetServerName(value);
    } else if (name == "DBName") {
      SetDBName(value);
    } else if (name == "UserName") {
      SetUserName(value);
    } else if (name == "DomainName") {
      SetDomainName(value);
    } else if (name == "Password") {
      // Streams written before passwords were left out still carry it.
      SetPassword(value);
    } else if (name == "DomainPassword") {
      SetDomainPassword(value);
    } else if (name == "Connected") {
      // Anything but "True", in whatever case, counts as false: "1" does not connect.
      SetConnected(qv::text::EqualsNoCase(value, kTrue));
    } else {
      // Loading ends without Loaded, so a stored Connected is not applied; properties read before
      // the unknown one keep their new values.
      loading_ = false;
      throw qv::shared::Exception(TranslateFmt("Property %s does not exist", {name}));
    }
  }
  Loaded();
}

}  // namespace qv::flatapi
