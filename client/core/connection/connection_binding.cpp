// Binding the connection to a server and letting it go: the server URL,
// the transport's server-link object, the settings pushed into it, the
// progress callbacks, the API session and the connection properties.
#include <algorithm>
#include <string>

#include "client/core/connection/connection.h"
#include "client/core/connection/services/connection_services_calls.h"
#include "client/core/link/server_call_text.h"
#include "client/core/errors/global_errors.h"
#include "client/core/module/module_settings.h"
#include "client/core/project/project_map.h"
#include "client/core/link/version_items.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/com/activation.h"
#include "platform/errors/com_error.h"
#include "platform/local_server/local_servers.h"
#include "platform/system/machine.h"
#include "platform/text/case.h"
#include "transport/remoting/link_interfaces.h"

namespace {

// Binds the connection to a server and later lets it go. InitConnection releases any earlier
// session, has BindServerLink create the transport object and push the settings into it, asks the
// event sinks for consent, then opens the API session and parses the answer into the connection's
// properties. ReleaseServerSession undoes this, and RefreshConnectionState asks the server what
// still holds; both end in DropLocalSession, which clears the login, session and project kept on
// this side. The paths share link_, connected_ and sessionOpen_ under the object lock. The public
// entry points nest into ReleaseServerSession, which locks again, so that lock has to be
// reentrant.
constexpr LONG kReconnectNotAllowed = 1078;
constexpr UINT kReconnectNotAllowedMessage = 221;
constexpr LONG kDisabledByEventHandler = 1800;
constexpr UINT kDisabledByEventHandlerMessage = 429;

// These ids go straight to IDispatch::Invoke on the sinks, so they must match the ones the event
// interface declares. The two "ing" events are raised before the act and can be vetoed; the other
// two only report it.
constexpr DISPID kOnConnectingServer = 1;
constexpr DISPID kOnConnectServer = 2;
constexpr DISPID kOnDisconnectingServer = 5;
constexpr DISPID kOnDisconnectServer = 6;

// The legacy server class for server names without an http or https
// scheme; it lives outside this system.
constexpr CLSID kLegacyServerClsid = qv::GuidFrom("B8B2BF02-6380-11D3-9DC9-00104B7AE428");

constexpr std::u16string_view kGatewayFile = u"wcomsrv.dll";
// The workstation name in the session-open record is at most this long.
constexpr std::size_t kClientMachineLength = 15;

// A VARIANT cleared on every way out.
class OwnedVariant {
 public:
  OwnedVariant() { VariantInit(&value_); }
  // Two copies would clear the same string or interface twice.
  OwnedVariant(const OwnedVariant&) = delete;
  OwnedVariant& operator=(const OwnedVariant&) = delete;
  ~OwnedVariant() { VariantClear(&value_); }
  // Gives the address of the inner VARIANT, so an object can be passed directly as an out
  // parameter. It does not clear first: a second out call into the same object would overwrite,
  // and leak, what the first one stored.
  VARIANT* operator&() { return &value_; }
  VARIANT& get() { return value_; }

 private:
  VARIANT value_;
};


bool IsWebUrl(std::u16string_view url) {
  return StartsWithNoCase(url, u"http://") || StartsWithNoCase(url, u"https://");
}

// Cuts a longer name at the end; with a limit of 15, "BUILD-MACHINE-0042" becomes
// "BUILD-MACHINE-0".
CBstr ComputerName(std::size_t maxLength) {
  std::string name = qv::sys::ComputerName();
  if (name.size() > maxLength) name.resize(maxLength);
  CBstr text;
  text = name.c_str();
  return text;
}

// Only the first letter counts: "Y", "yes" and "Yes" are true, while an empty text, "1" and "true"
// are false.
bool IsYes(const CBstr& text) { return !text.IsEmpty() && (text.View()[0] == u'Y' || text.View()[0] == u'y'); }

VARIANT_BOOL Flag(const CFrec& record, std::u16string_view key) {
  return IsYes(record.Get(key)) ? VARIANT_TRUE : VARIANT_FALSE;
}

// A decimal text as a 64-bit number; 0 when it does not begin with one.
LONGLONG DecimalValue(const CBstr& text) {
  // Takes one optional sign, then digits up to the first other character: "-12ab" gives -12, "+7"
  // gives 7, and a lone "+" gives 0. Leading blanks are not skipped, so " 5" gives 0.
  std::u16string_view digits = text.View();
  bool negative = false;
  if (!digits.empty() && (digits[0] == u'-' || digits[0] == u'+')) {
    negative = digits[0] == u'-';
    digits.remove_prefix(1);
  }
  unsigned long long value = 0;
  for (char16_t c : digits) {
    if (c < u'0' || c > u'9') break;
    value = value * 10 + static_cast<unsigned>(c - u'0');
  }
  return negative ? -static_cast<LONGLONG>(value) : static_cast<LONGLONG>(value);
}

// The server's failure with the error information it left on the thread.
void ThrowIfFailed(HRESULT hr) { qv::ThrowIfFailed(hr); }

}  // namespace

CBstr CQvConnection::NormalizeServerUrl(const CBstr& text) {
  std::u16string url = qv::text::ToLower(text.View());
  if (url.empty()) return ComputerName(127);
  // The search runs on the lower-cased text, so a gateway name typed in any case is found and not
  // appended a second time.
  if (IsWebUrl(url) && url.find(kGatewayFile) == std::u16string::npos) {
    if (url.back() != u'/') url += u'/';
    url += kGatewayFile;
  }
  return CBstr(std::move(url));
}

// The null domain makes InitConnection use "DEFAULT".
HRESULT CQvConnection::InitConnectionEx(BSTR ServerName) {
  return InitConnection(ServerName, nullptr, nullptr);
}

// Opens a session in a fixed order: release the old one, bind the link, ask the sinks, call the
// server, and only then mark the connection as connected. A ComError thrown on the way is turned
// into an error result here, so no exception crosses the COM boundary.
HRESULT CQvConnection::InitConnection(BSTR ServerName, BSTR DomainName, BSTR /*DomainPassword*/) {
  QV_CONNECTION_TRACE("InitConnection");
  auto lock = LockObject();
  if (!allowReconnect_) return ErrorMessage(kReconnectNotAllowed, kReconnectNotAllowedMessage);
  try {
    // A second binding must not leave the earlier session open on the
    // server with nobody left to release it. A server that already forgot
    // that session (it restarted, say) refuses the release; the new
    // binding goes ahead all the same, as the release has let go of
    // everything on this side.
    (void)ReleaseServerSession(false);
    // ReleaseServerSession returns early, without touching this flag, when there is no server
    // link; clearing it here covers that case too.
    connected_ = VARIANT_FALSE;
    const HRESULT bound = BindServerLink(CBstr(qv::BstrView(ServerName)));
    if (FAILED(bound)) return bound;

    CFrec record;
    record.Add(u"SERVER", serverUrl_);
    // The unit test items are sent only as a pair: a path without a number, or the number -1, adds
    // neither.
    if (!unitTestFilePath_.IsEmpty() && unitTestNumber_ != -1) {
      record.AddLong(u"UnitTest", unitTestNumber_);
      record.Add(u"FilePath", unitTestFilePath_);
    }
    record.Add(u"client_machine", ComputerName(kClientMachineLength));

    const std::u16string_view domain = qv::BstrView(DomainName);
    // The domain is kept in upper case, so "Sales" is stored and shown to the sinks as "SALES".
    domainName_ = CBstr(qv::text::ToUpper(domain.empty() ? std::u16string_view(u"DEFAULT") : domain));

    // The arguments borrow the strings of domainName_ and serverUrl_, so they must not be cleared
    // here. They stand in natural order, domain first; the event code reverses them for Invoke.
    VARIANT args[2];
    args[0].vt = VT_BSTR;
    args[0].bstrVal = domainName_;
    args[1].vt = VT_BSTR;
    args[1].bstrVal = serverUrl_;
    // Asked before the session-open call, so a veto leaves no new session on the server to
    // release.
    if (!FireVetoableEvent(kOnConnectingServer, args)) {
      return ErrorMessage(kDisabledByEventHandler, kDisabledByEventHandlerMessage);
    }

    // The versions come from the product information; without it the
    // server sees no version items and decides for itself.
    AppendVersionItems(record, [this](LONG* major, LONG* minor, LONG* sub, LONG* build) {
      return GetProductVersion(major, minor, sub, build);
    }, nullptr, nullptr, nullptr, nullptr);
    CBstr answer;
    link_.QvapiInitEx(record.WriteText(), answer, this);
    ParseConnectionProperties(answer);
    // Set only after the answer has been parsed: an exception from the call or the parsing skips
    // both flags. They are also set before the event, so a sink that looks at the connection finds
    // it open.
    connected_ = VARIANT_TRUE;
    sessionOpen_ = VARIANT_TRUE;
    FireEvent(kOnConnectServer);
    return bound;
  } catch (const qv::ComError& error) {
    return Global::MakeQvError(error, CLSID_QvConnection, IID_IQvConnection);
  }
}

// Replaces the transport object behind link_ and returns the first failure of creating it or
// reading the settings. An empty name falls back to the configured server URL and, if that is
// empty too, to this machine's name through NormalizeServerUrl.
HRESULT CQvConnection::BindServerLink(const CBstr& serverName) {
  const CBstr given = serverName.IsEmpty() ? CBstr(qv::core::Settings().serverUrl) : serverName;
  serverUrl_ = NormalizeServerUrl(given);
  if (performanceMonitor_) {
    performanceMonitor_->SetServerUrl(given);
    // A borrowed pointer without a reference of its own; clearing this VARIANT would release the
    // connection once too often.
    VARIANT self;
    self.vt = VT_DISPATCH;
    self.pdispVal = static_cast<IQvConnection13*>(this);
    performanceMonitor_->AttachConnection(self);
  }
  // The callback registration belongs to the old transport object, so it is withdrawn before that
  // object is let go. With link_ emptied next, a failed creation leaves no link to the previous
  // server behind.
  UnadviseProgressSink();
  link_.SetServer(nullptr);
  CComPtr<IQvServerApi4> server;
  if (HRESULT hr = CreateServerLink(serverUrl_, server); FAILED(hr)) return hr;
  link_.SetServer(server.get());
  const HRESULT pushed = PushConnectionSettings(server.get());
  AdviseProgressSink();
  return pushed;
}

// Creates the transport object for the URL. A web URL gets the remoting link, in process or as a
// local server depending on the OutProcVuvAzad setting; any other name is taken as a machine to
// reach through the legacy class.
HRESULT CQvConnection::CreateServerLink(const CBstr& url, CComPtr<IQvServerApi4>& server) {
  MULTI_QI query{&IID_IQvServerApi4, nullptr, S_OK};
  HRESULT hr;
  if (IsWebUrl(url.View())) {
    const bool outOfProcess = qv::core::Settings().outProcVuvAzad != 0;
    if (outOfProcess) {
      // The link's calls and its progress events cross through this
      // module's remoting runtime, whose activation the process may not
      // have installed yet.
      qv::local_server::InstallLocalServersIfNone();
      if (!qv::transport::LinkInterfacesCross()) {
        return Global::MakeError(E_NOINTERFACE,
                                 u"The server link's interfaces are not registered for calls across processes. "
                                 u"Set OutProcVuvAzad to 0 in the client ini file to load it in process.",
                                 CLSID_QvConnection, IID_IQvConnection);
      }
    }
    hr = CoCreateInstanceEx(CLSID_JWebRemApiLink, nullptr, outOfProcess ? CLSCTX_LOCAL_SERVER : CLSCTX_INPROC_SERVER,
                            nullptr, 1, &query);
    // Only the local server case gets an explaining text, since its advice is to switch to loading
    // in process; an in-process failure is returned as it came.
    if (FAILED(hr) && outOfProcess) {
      return Global::MakeError(hr,
                               u"The server link could not be started as a local server (the program "
                               u"qv_link_server beside the Wirespan library). Set OutProcVuvAzad to 0 in the "
                               u"client ini file to load it in process.",
                               CLSID_QvConnection, IID_IQvConnection);
    }
    if (FAILED(hr)) return hr;
  } else {
    // The machine name takes the UNC form, so "srv1" becomes "\\srv1". The COSERVERINFO below
    // points into this string, which must therefore live until the activation call returns.
    std::u16string machine = u"\\\\" + url.Str();
    COSERVERINFO info{0, machine.data(), nullptr, 0};
    hr = CoCreateInstanceEx(kLegacyServerClsid, nullptr, url.IsEmpty() ? 23 : 20, url.IsEmpty() ? nullptr : &info, 1,
                            &query);
    if (FAILED(hr)) {
      return Global::MakeError(hr,
                               u"The server name is not an http or https URL, and the legacy server it names "
                               u"cannot be reached from this system.",
                               CLSID_QvConnection, IID_IQvConnection);
    }
  }
  // The result for the single requested interface is reported in the query entry, so it is checked
  // apart from the overall result.
  if (!query.pItf) return FAILED(query.hr) ? query.hr : E_NOINTERFACE;
  // Attach takes over the reference that activation returned; assigning the pointer instead would
  // add a second one and leak the object.
  server.Attach(static_cast<IQvServerApi4*>(query.pItf));
  return S_OK;
}

// Copies the stored settings to a new transport object, one block per setting. A getter that
// answers S_FALSE has nothing to give, and the matching server call is skipped. Getter failures
// are returned, while failures of the server calls are thrown and reach the handler in
// InitConnection.
HRESULT CQvConnection::PushConnectionSettings(IQvServerApi4* server) {
  if (!server) return E_POINTER;
  IConnectionSettingsInternal* settings = settings_.get();
  HRESULT hr;
  {
    VARIANT_BOOL use = VARIANT_FALSE;
    hr = settings->get_UseInstanceCache(&use);
    if (FAILED(hr)) return hr;
    if (hr != S_FALSE && use) ThrowIfFailed(server->UseInstanceCache());
  }
  {
    qv::core::OutText user, password;
    hr = settings->GetWebServerCredentials(user.Out(), password.Out());
    if (FAILED(hr)) return hr;
    if (hr != S_FALSE) ThrowIfFailed(server->SetServerCredentials(user.Get(), password.Get()));
  }
  {
    qv::core::OutText user, password;
    hr = settings->GetProxyCredentials(user.Out(), password.Out());
    if (FAILED(hr)) return hr;
    if (hr != S_FALSE) ThrowIfFailed(server->SetProxyCredentialsEx(user.Get(), password.Get()));
  }
  {
    qv::core::OutText url;
    LONG port = -1;
    hr = settings->GetProxy(url.Out(), &port);
    if (FAILED(hr)) return hr;
    if (hr != S_FALSE) ThrowIfFailed(server->SetProxy(url.Get(), port));
  }
  {
    qv::core::OutText cookie;
    hr = settings->GetCookie(cookie.Out());
    if (FAILED(hr)) return hr;
    if (hr != S_FALSE) {
      // Only borrows the string held by cookie, so it is a plain VARIANT and not an OwnedVariant,
      // which would free the string as well.
      VARIANT text;
      text.vt = VT_BSTR;
      text.bstrVal = cookie.Get();
      ThrowIfFailed(server->ApplyCookie(text));
    }
  }
  {
    // Certificate keys take precedence: the certificate itself is asked for only when no keys are
    // set, so at most one of the two reaches the server.
    OwnedVariant serial, issuer;
    hr = settings->GetCurrentCertificateKeys(&serial, &issuer);
    if (FAILED(hr)) return hr;
    if (hr != S_FALSE) {
      ThrowIfFailed(server->SetClientCertKeys(serial.get(), issuer.get()));
    } else {
      OwnedVariant certificate;
      hr = settings->get_ClientCert(&certificate);
      if (FAILED(hr)) return hr;
      if (hr != S_FALSE) ThrowIfFailed(server->ApplyClientCert(certificate.get()));
    }
  }
  {
    LONG mode = 0;
    hr = settings->get_ExecutionMode(&mode);
    if (FAILED(hr)) return hr;
    if (hr != S_FALSE) ThrowIfFailed(server->SetExecutionMode(static_cast<QvAPI_EXECUTION_MODES>(mode)));
  }
  {
    LONG mode = 0;
    hr = settings->get_BasicAuthHeaderMode(&mode);
    if (FAILED(hr)) return hr;
    if (hr != S_FALSE) ThrowIfFailed(server->SetBasicAuthHeaderModeKey(mode));
  }
  return S_OK;
}

// Withdraws the progress callbacks. The cookie means something only to the connection point that
// issued it, so both are reset together, and a second call finds nothing to do.
void CQvConnection::UnadviseProgressSink() {
  if (progressPoint_) {
    progressPoint_->Unadvise(progressCookie_);
    progressPoint_.Release();
    progressCookie_ = 0;
  }
  if (progressRelay_) {
    progressRelay_->Detach();
    progressRelay_.Release();
  }
}

// Progress callbacks are optional: a transport object without the connection point, or one that
// refuses the sink, still gives S_OK and a working link.
HRESULT CQvConnection::AdviseProgressSink() {
  CComPtr<IConnectionPointContainer> container;
  if (IQvServerApi4* server = link_.Server();
      server && SUCCEEDED(server->QueryInterface(IID_IConnectionPointContainer,
                                                 reinterpret_cast<void**>(&container)))) {
    CComPtr<IConnectionPoint> point;
    if (SUCCEEDED(container->FindConnectionPoint(IID_IQvProgressNotify, &point)) && point) {
      CComPtr<CProgressRelay> relay;
      relay.Attach(new CProgressRelay(progressGate_));
      DWORD cookie = 0;
      if (SUCCEEDED(point->Advise(static_cast<IQvProgressNotify*>(relay.get()), &cookie))) {
        // The members are filled only after Advise has succeeded, so UnadviseProgressSink never
        // passes on a cookie that was not issued.
        progressPoint_ = point;
        progressCookie_ = cookie;
        progressRelay_ = relay;
      } else {
        relay->Detach();
      }
    }
  }
  return S_OK;
}

// Reads the server's answer to the session-open call into the members. Flags go through IsYes, so
// a value that is empty or does not begin with Y counts as no.
void CQvConnection::ParseConnectionProperties(const CBstr& answer) {
  CFrec record(answer);
  record.ReadRecord();
  forceLoginSslMode_ = Flag(record, u"FORCE_LOGIN_SSL_MODE");
  loginSslPort_ = record.GetLong(u"LOGIN_SSL_PORT");
  ssprEnabled_ = Flag(record, u"IS_SSPR_ENABLED");
  localUserPasswordChangeEnabled_ = IsYes(record.Get(u"IS_LOCAL_USER_PWD_CHANGE_ENABLED"));
  disablePasswordEncryption_ = Flag(record, u"DISABLE_PASSWORD_ZEPH_ENCRYPTION");
  loginMetadata_ = record.Get(u"LOGIN_METADATA");
  brand_ = record.Get(u"BRAND");
  brandDisplayName_ = record.Get(u"BRAND_DISPLAY_NAME");
  serverAddress_ = record.Get(u"SERVER_ADDRESS");
  asyncMailEnabled_ = Flag(record, u"ASYNC_MAIL_ENABLED");
  externalAuthMode_ = Flag(record, u"EXTERNAL_AUTH_MODE");
  versionCompatible_ = Flag(record, u"ZEPH_VERSION_COMPATIBLE");
  // The server's flag has the opposite sense: "Y" forbids the password login, and anything else,
  // an empty value included, allows it.
  passwordLoginAllowed_ = Flag(record, u"ZEPH_ACCESS_APIKEY_ONLY") ? VARIANT_FALSE : VARIANT_TRUE;
  if (performanceMonitor_) {
    const CBstr& configuration = record.Get(u"PERFORMANCE_MONITOR_CLIENT_CONFIGURATION");
    if (!configuration.IsEmpty()) performanceMonitor_->ApplyClientConfiguration(configuration);
    performanceMonitor_->SetServerCurrentTime(DecimalValue(record.Get(u"ServerCurrentTime")));
  }
  StoreServerSettings(record);
}

// Keeps the raw text of the listed items by key. Each key is written on every call, so a new
// binding overwrites what the previous server sent.
void CQvConnection::StoreServerSettings(const CFrec& record) {
  static constexpr std::u16string_view kKeys[] = {
      u"FORCE_LOGIN_SSL_MODE",        u"LOGIN_SSL_PORT",
      u"IS_SSPR_ENABLED",             u"DISABLE_PASSWORD_ZEPH_ENCRYPTION",
      u"LOGIN_METADATA",              u"SUPPORTED_TEST_TYPES",
      u"BRAND",                       u"BRAND_DISPLAY_NAME",
      u"SERVER_ADDRESS",              u"ASYNC_MAIL_ENABLED",
      u"EXTERNAL_AUTH_MODE",          u"EXTERNAL_AUTH_DATA_EXISTS",
      u"ZEPH_VERSION_COMPATIBLE",     u"PERFORMANCE_MONITOR_CLIENT_CONFIGURATION",
      u"CUSTOMIZED_LDAP_LOGIN_FAILED_MESSAGE", u"CUSTOMIZED_LDAP_LOGIN_FAILED_URL",
  };
  for (std::u16string_view key : kKeys) serverSettings_[std::u16string(key)] = record.Get(key).Str();
}

// Ends the session on the server and clears this side even if the server refuses; the refusal is
// still returned. Without a connection or a link it does nothing and gives S_OK. withEvents is
// false when InitConnection rebinds, so the sinks neither hear of that release nor can stop it.
HRESULT CQvConnection::ReleaseServerSession(bool withEvents) {
  auto lock = LockObject();
  if (!connected_ || !link_.Server()) return S_OK;
  // Asked before any state changes, so a veto leaves the connection as it was.
  if (withEvents && !FireVetoableEvent(kOnDisconnectingServer)) {
    return ErrorMessage(kDisabledByEventHandler, kDisabledByEventHandlerMessage);
  }
  connected_ = VARIANT_FALSE;
  serverUrl_ = CBstr();
  domainName_ = CBstr();
  UnadviseProgressSink();
  HRESULT result = S_OK;
  if (sessionOpen_) {
    // Cleared before the call, so a release the server refuses is not tried again.
    sessionOpen_ = VARIANT_FALSE;
    const HRESULT released = link_.Server()->QvapiRelease();
    if (FAILED(released)) {
      // Throwing and catching at once turns the failure into the usual error result while the
      // cleanup below still runs.
      try {
        ThrowIfFailed(released);
      } catch (const qv::ComError& error) {
        result = Global::MakeQvError(error, CLSID_QvConnection, IID_IQvConnection);
      }
    }
  }
  // The server forgot the login and the project with the session; what is
  // kept of them here goes too, and the project's shared store counts this
  // connection out.
  DropLocalSession(true, false, false);
  // Comes last because the release call and DropLocalSession both still work through the link.
  link_.SetServer(nullptr);
  if (withEvents) FireEvent(kOnDisconnectServer);
  return result;
}

HRESULT CQvConnection::ReleaseConnection() {
  QV_CONNECTION_TRACE("ReleaseConnection");
  auto lock = LockObject();
  if (!allowReconnect_) return ErrorMessage(kReconnectNotAllowed, kReconnectNotAllowedMessage);
  const HRESULT hr = ReleaseServerSession(true);
  if (performanceMonitor_) {
    VARIANT self;
    self.vt = VT_DISPATCH;
    self.pdispVal = static_cast<IQvConnection13*>(this);
    performanceMonitor_->DetachConnection(self);
  }
  return hr;
}

// Compares the local state with the server's and drops what the server no longer has. A lost
// server is no failure of this method: it returns S_OK, and the outcome shows in connected_.
HRESULT CQvConnection::RefreshConnectionState() {
  QV_CONNECTION_TRACE("RefreshConnectionState");
  auto lock = LockObject();
  if (!connected_) return S_OK;
  IQvServerApi4* server = link_.Server();
  CRemApiContext* context = link_.Context();
  if (!server || !context) return S_OK;
  bool loggedIn = static_cast<bool>(context->loginInfo);
  bool projectConnected = static_cast<bool>(context->userSession);
  // Both requests go to the server interface itself: they must work
  // whatever the session, and pass the session guard for themselves only.
  if (loggedIn) {
    qv::core::OutText answer;
    // A failed call counts as a lost connection, and with it the login and the project are given
    // up.
    if (FAILED(server->GenericFRecCall(CBstr(u"CheckConnectionState"), CBstr(u""), answer.Out()))) {
      connected_ = VARIANT_FALSE;
      loggedIn = projectConnected = false;
    } else {
      CBstr text;
      answer.MoveTo(text);
      CFrec record(text);
      record.ReadRecord();
      // For example, CONNECTED=Y, LOGGEDIN=Y and PROJECTCONNECTED=N lead to
      // DropLocalSession(false, true, false): the login stays, while the user session and the
      // factory cache go.
      connected_ = Flag(record, u"CONNECTED");
      if (connected_ && IsYes(record.Get(u"LOGGEDIN"))) {
        projectConnected = IsYes(record.Get(u"PROJECTCONNECTED"));
      } else {
        loggedIn = projectConnected = false;
      }
    }
  } else {
    qv::core::OutText answer;
    // Without a login there is no session state to ask about, so a ping decides whether the server
    // still answers.
    connected_ = SUCCEEDED(server->PingToServer(CBstr(u""), answer.Out())) ? VARIANT_TRUE : VARIANT_FALSE;
  }
  DropLocalSession(!connected_, loggedIn, projectConnected);
  return S_OK;
}

// loggedIn and projectConnected say what is to survive; projectGone forces the project to be
// disconnected even if no user session is held here.
void CQvConnection::DropLocalSession(bool projectGone, bool loggedIn, bool projectConnected) {
  // Whatever ends the user session here also counts this connection out of
  // the project's shared store; releasing only the session would keep the
  // store, its caches and its cleaning threads for the rest of the process.
  const CRemApiContext* context = link_.Context();
  const bool sessionEnds = !loggedIn || !projectConnected;
  // Looks at userSession, so it has to run before the releases below.
  if (projectGone || (sessionEnds && context && context->userSession)) {
    try {
      link_.DisconnectProject(false);
    } catch (const qv::ComError&) {
      // No project was open: nothing to close.
    }
  }
  // With both flags false the two blocks run one after the other, and ReleaseUserSession is called
  // twice; it must accept having nothing left to release.
  if (!loggedIn) {
    link_.ReleaseUserSession();
    link_.ReleaseLoginInfo();
  }
  if (!projectConnected) {
    link_.ReleaseUserSession();
    link_.ReleaseFactoryCache();
  }
}
