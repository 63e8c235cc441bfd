// Login, project connect and disconnect of the connection.
#include <array>

#include "client/core/connection/connection.h"
#include "client/core/errors/error_codes.h"
#include "client/core/connection/login/connection_login_descriptor.h"
#include "client/core/connection/login/connection_login_rules.h"
#include "client/core/errors/global_errors.h"
#include "client/core/permissions/permission_mask.h"
#include "client/core/module/protected_text.h"
#include "client/core/settings/view_folders.h"
#include "client/core/values/variant_list.h"
#include "platform/automation/bstr.h"
#include "platform/automation/variant.h"
#include "platform/errors/com_error.h"
#include "platform/text/case.h"

namespace {

namespace login = qv::core::login;

constexpr LONG kGeneralError = 1002;
constexpr LONG kReconnectNotAllowed = 1078;
constexpr UINT kReconnectNotAllowedMessage = 221;
constexpr LONG kEventVeto = 1800;
constexpr UINT kEventVetoMessage = 429;
constexpr LONG kNoPermission = 1300;
constexpr UINT kNoPermissionMessage = 258;
constexpr UINT kActionNotPermittedMessage = 362;
constexpr LONG kLoginRequired = 30001;
constexpr UINT kLoginRequiredMessage = 450;
constexpr LONG kPasswordLoginForbidden = 20951;
constexpr UINT kApiKeyOnlyMessage = 700;

// Dispatch ids under which the sinks receive the events; a changed number would reach another
// handler or none.
constexpr DISPID kOnConnectingProject = 3;
constexpr DISPID kOnConnectProject = 4;
constexpr DISPID kOnDisconnectingProject = 7;
constexpr DISPID kOnDisconnectProject = 8;

CBstr TextOf(BSTR text) { return CBstr(qv::BstrView(text)); }

// A text argument of an event, owned by the caller's array.
struct EventText {
  explicit EventText(const CBstr& text) {
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = text.AllocSysString();
  }
  ~EventText() { VariantClear(&value); }
  // The VARIANT owns the string allocated above and frees it in the destructor. A copy would free
  // the same string a second time.
  EventText(const EventText&) = delete;
  EventText& operator=(const EventText&) = delete;
  VARIANT value;
};

// The user session's password while the site authenticates outside the
// server: the connection's current token, asked for on each use. It
// detaches itself from the session it was given to when it goes, so the
// session, which other objects' links may keep alive, never calls into a
// connection that is gone.
class TokenSource final : public IAuthTokenSource {
 public:
  TokenSource(CQvConnection& owner, CRemApiContext* context) : owner_(owner), context_(context) {}
  ~TokenSource() override {
    if (context_ && context_->userSession) context_->userSession.Get()->AttachTokenSource(nullptr);
  }
  // When the token cannot be fetched, the last one that could be is returned, so a passing error
  // does not blank the password. Before the first success the result is empty.
  CBstr CurrentToken() override {
    BSTR token = nullptr;
    if (SUCCEEDED(owner_.get_OrvalisAuthenticationToken(&token))) last_ = TextOf(token);
    SysFreeString(token);
    return last_;
  }

 private:
  CQvConnection& owner_;
  // A counted reference, so that the context is still there for the destructor's detach even if
  // the link has let go of it.
  CComPtr<CRemApiContext> context_;
  CBstr last_;
};

}  // namespace

// Gives the methods below one way to return an error thrown by the link as an HRESULT, under this
// connection's class and interface ids.
HRESULT CQvConnection::LoginFailure(const qv::ComError& error) {
  return Global::MakeQvError(error, CLSID_QvConnection, IID_IQvConnection);
}

// Any one of the three rights is enough, and without a project session the answer is no. It takes
// no lock itself; get_Password holds it during the call.
bool CQvConnection::UserMayReadPassword() {
  CRemApiContext* context = link_.Context();
  if (!context || !context->userSession) return false;
  const auto held = context->userSession.Get();
  CQvUserSession& session = *held;
  return session.PrivilegedFlag() || PermissionMaskFirstBit(session.Group()) != 0 || session.ElevationFlag();
}

// Does nothing without a monitor or with an empty text, so callers can pass a record item without
// first testing that it is there.
void CQvConnection::ApplyPerformanceMonitorConfiguration(const CBstr& configuration) {
  if (performanceMonitor_ && !configuration.IsEmpty()) performanceMonitor_->ApplyClientConfiguration(configuration);
}

// ---- logins ------------------------------------------------------------------

HRESULT CQvConnection::Login(BSTR UserName, BSTR Password) {
  // A single-sign-on token may come in either argument.
  if (login::IsAuthenticationToken(qv::BstrView(UserName))) return LoginWithAuthenticationToken(UserName);
  if (login::IsAuthenticationToken(qv::BstrView(Password))) return LoginWithAuthenticationToken(Password);
  QV_CONNECTION_TRACE("Login");
  auto lock = LockObject();
  if (const HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  CBstr answer;
  return PasswordLogin(TextOf(UserName), TextOf(Password), answer, false);
}

// Takes one of two roads: a user name in the API-key form is tried as a key first, and if that
// brings no answer, the same two texts go through the password login. Callers hold the object lock
// and have checked the connection.
HRESULT CQvConnection::PasswordLogin(const CBstr& userName, const CBstr& password, CBstr& answer,
                                     bool additionalInfo) {
  // The plain login keeps the session alive as asked before; the Ex form
  // leaves that to its caller.
  const bool reapplyKeep = !additionalInfo;
  try {
    if (login::IsApiKeyUserName(userName.View())) {
      HRESULT hr = S_OK;
      try {
        hr = link_.LoginWithApiKey(serverUrl_, userName, password, answer, additionalInfo);
      } catch (const qv::ComError&) {
        hr = E_FAIL;  // the password road below decides
      }
      if (reapplyKeep) {
        // Sent even when the key login has failed. If the server does not accept it, the whole
        // login ends here and the password road is not tried.
        const HRESULT keep = put_KeepConnection(keepConnection_);
        if (FAILED(keep)) return keep;
        // A success with an empty answer does not count as logged in; it goes on to the password
        // road like a failure.
        if (SUCCEEDED(hr) && !answer.IsEmpty()) return keep;
      } else if (SUCCEEDED(hr) && !answer.IsEmpty()) {
        return hr;
      }
      // Drops whatever the key attempt left behind, so that the password login starts with an
      // empty answer.
      answer = CBstr();
    }
    // A key-shaped name whose key login failed arrives here as well. Where password logins are
    // forbidden, the caller then sees this error and not that of the key login.
    if (!passwordLoginAllowed_ && !cookieInitialized_)
      return ErrorMessage(kPasswordLoginForbidden, kApiKeyOnlyMessage);
    // Works on a copy, so the caller's text stays as it was given.
    CBstr clear = password;
    DecryptIfEncrypted(clear);
    // Set just before the login, so that the server object has the SSL mode and port when the
    // login goes out.
    if (IQvServerApi4* server = link_.Server()) server->SetLoginMode(forceLoginSslMode_ ? 1 : 0, loginSslPort_);
    const HRESULT hr = link_.Login(serverUrl_, userName, clear, answer, additionalInfo);
    if (FAILED(hr)) return hr;
    return reapplyKeep ? put_KeepConnection(keepConnection_) : hr;
  } catch (const qv::ComError& error) {
    return LoginFailure(error);
  }
}

HRESULT CQvConnection::LoginEx(BSTR UserName, BSTR Password, IList** ProjectList) {
  QV_CONNECTION_TRACE("LoginEx");
  auto lock = LockObject();
  if (const HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  // Tested before the login, so that no session is opened whose project list could not be handed
  // back. Unlike Login, this method does not look for a single-sign-on token in its arguments.
  if (!ProjectList) return E_POINTER;
  *ProjectList = nullptr;
  CBstr answer;
  const HRESULT result = PasswordLogin(TextOf(UserName), TextOf(Password), answer, true);
  return FinishLoginEx(result, answer, ProjectList);
}

// Runs after a failed login too, so the list and singleSignOut_ are then set from whatever the
// answer holds.
HRESULT CQvConnection::FinishLoginEx(HRESULT loginResult, const CBstr& answer, IList** projectList) {
  CFrec record(answer);
  record.ReadRecord();
  const HRESULT listed = BuildProjectList(record.Get(u"GetAllVisibleProjectDescriptors"), projectList);
  singleSignOut_ = record.GetBool(u"ZrnSingleSignOutEnabled") != VARIANT_FALSE;
  // The login's verdict counts; a list that could not be built is the
  // answer only of a login that worked.
  return FAILED(loginResult) ? loginResult : listed;
}

// Goes straight to the link and past PasswordLogin, so neither the password-login check nor the
// repeated KeepConnection applies to a token.
HRESULT CQvConnection::LoginWithAuthenticationToken(BSTR Token) {
  QV_CONNECTION_TRACE("LoginWithAuthenticationToken");
  auto lock = LockObject();
  if (const HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  try {
    return link_.LoginWithToken(serverUrl_, TextOf(Token));
  } catch (const qv::ComError& error) {
    return LoginFailure(error);
  }
}

// Logs in under a fixed name with no password, which is allowed only while external authentication
// is on. Login takes the object lock again, so the lock has to be re-entrant on one thread;
// CreateSessionEx relies on this too.
HRESULT CQvConnection::CreateSession() {
  QV_CONNECTION_TRACE("CreateSession");
  auto lock = LockObject();
  if (const HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  if (!externalAuthMode_)
    return ErrorText(kGeneralError, u"Unsupported operation. External authentication is disabled.");
  const CBstr user(u"SSO_USER");
  return Login(user, nullptr);
}

HRESULT CQvConnection::CreateSessionEx(IList** ProjectList) {
  QV_CONNECTION_TRACE("CreateSessionEx");
  auto lock = LockObject();
  if (const HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  if (!externalAuthMode_)
    return ErrorText(kGeneralError, u"Unsupported operation. External authentication is disabled.");
  const CBstr user(u"SSO_USER");
  return LoginEx(user, nullptr, ProjectList);
}

// Binds to the server and then logs in with the key alone, with no fallback to the password road
// as in PasswordLogin. A failed login does not undo InitConnectionEx.
HRESULT CQvConnection::InitConnectionWithApiKey(BSTR ServerName, BSTR ApiKey, BSTR ApiKeySecret) {
  QV_CONNECTION_TRACE("InitConnectionWithApiKey");
  auto lock = LockObject();
  if (const HRESULT hr = InitConnectionEx(ServerName); FAILED(hr)) return hr;
  if (const HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  try {
    CBstr answer;
    return link_.LoginWithApiKey(serverUrl_, TextOf(ApiKey), TextOf(ApiKeySecret), answer, false);
  } catch (const qv::ComError& error) {
    return LoginFailure(error);
  }
}

HRESULT CQvConnection::InitConnectionWithApiKeyEx(BSTR ServerName, BSTR ApiKey, BSTR ApiKeySecret,
                                                  IList** ProjectList) {
  QV_CONNECTION_TRACE("InitConnectionWithApiKey");
  // Checked before anything is opened: a session logged in on the server
  // must not come back as a failure.
  if (!ProjectList) return E_POINTER;
  *ProjectList = nullptr;
  auto lock = LockObject();
  if (const HRESULT hr = InitConnectionEx(ServerName); FAILED(hr)) return hr;
  if (const HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  CBstr answer;
  HRESULT result = S_OK;
  try {
    result = link_.LoginWithApiKey(serverUrl_, TextOf(ApiKey), TextOf(ApiKeySecret), answer, true);
  } catch (const qv::ComError& error) {
    // Kept and not returned at once, so that the caller still gets a list, if an empty one. The
    // login's failure wins over that of the list at the end.
    result = LoginFailure(error);
  }
  CFrec record(answer);
  record.ReadRecord();
  const HRESULT listed = BuildProjectList(record.Get(u"GetAllVisibleProjectDescriptors"), ProjectList);
  return FAILED(result) ? result : listed;
}

// ---- project connect -----------------------------------------------------------

HRESULT CQvConnection::Connect(BSTR DomainName, BSTR ProjectName) {
  // The order matters: first the checks and the sinks' veto, then the disconnect of an open
  // project, then the server connect, and last the members filled from its answer. Up to the veto
  // the open project is left alone.
  QV_CONNECTION_TRACE("Connect");
  auto lock = LockObject();
  if (const HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  CRemApiContext* context = link_.Context();
  if (!context || !context->loginInfo) return ErrorMessage(kLoginRequired, kLoginRequiredMessage);
  const CBstr givenDomain = TextOf(DomainName);
  // An empty domain means DEFAULT. A project name that carries its own domain overrides this
  // further down.
  domainName_ = givenDomain.IsEmpty() ? CBstr(u"DEFAULT") : givenDomain;
  if (!allowReconnect_) return ErrorMessage(kReconnectNotAllowed, kReconnectNotAllowedMessage);
  CBstr project = TextOf(ProjectName);
  {
    // The password stays out of the event: a sink has no need of it.
    EventText args[] = {EventText(project), EventText(context->loginInfo.Get()->UserName()), EventText(CBstr())};
    // Plain copies of the VARIANTs: the strings still belong to args, so args has to live through
    // the event and these copies must not be cleared.
    std::array<VARIANT, 3> values = {args[0].value, args[1].value, args[2].value};
    if (!FireVetoableEvent(kOnConnectingProject, values)) return ErrorMessage(kEventVeto, kEventVetoMessage);
  }
  try {
    // A session without a project key has no open project, so there is nothing to disconnect.
    if (context->userSession && !context->userSession.Get()->ProjectKey().IsEmpty()) {
      if (const HRESULT hr = DoDisconnect(true); FAILED(hr)) return hr;
    }
    // Only now: the open project's unsent user settings were written by the
    // disconnect above, and a refused or vetoed Connect keeps them.
    settingsCaches_.Clear();
    // Split only after the event, so sinks see the project name as the caller gave it. A domain
    // found in the name wins over the DomainName argument.
    if (const auto split = login::SplitDomainProject(project.View())) {
      domainName_ = split->domain;
      project = split->project;
    }
    CFrec warnings;
    CBstr answer;
    if (const HRESULT hr = link_.ConnectProject(domainName_, project, warnings, answer, false); FAILED(hr)) return hr;
    // Read again, as the pointer from before the disconnect and connect may no longer be the
    // link's current one.
    context = link_.Context();
    if (externalAuthMode_ && context && context->userSession) {
      // The session gets a plain pointer, so tokenSource_ has to keep the object alive for as long
      // as the session may ask it for a token.
      tokenSource_ = std::make_shared<TokenSource>(*this, context);
      context->userSession.Get()->AttachTokenSource(tokenSource_.get());
    }
    CFrec record(answer);
    record.ReadRecord();
    extensionsAll_ = record.Get(u"GetExtensionsAll");
    extensionsEnabled_ = record.Get(u"GetExtensionsEnabled");
    if (const HRESULT hr = BuildConnectedDescriptor(record.Get(u"GetConnectedProjectDescriptor")); FAILED(hr))
      return hr;
    if (const HRESULT hr = LoadCustomization(); FAILED(hr)) return hr;
    // The project opens with or without its extensions: a load that fails
    // leaves the registry not loaded, with the reason kept in it.
    link_.LoadExtensionRegistry();
    // Comes after the Clear above, which would drop what is loaded here, and before
    // ReadViewFolders, which is given the same caches.
    settingsCaches_.PreloadSettingsCaches(link_, answer);
    ReadViewFolders(link_, settingsCaches_);
    // Fired only when the descriptor, the customization and the settings are in place, so a sink
    // can already use them.
    FireEvent(kOnConnectProject);
    ApplyPerformanceMonitorConfiguration(record.Get(u"PERFORMANCE_MONITOR_CLIENT_CONFIGURATION"));
    // The link hands the warnings over as record text.
    if (warnings.GetCount() == 0) warnings.ReadRecord();
    // A warning comes back as an error result although the project is open and its members are
    // set, so a caller cannot take each failure of Connect to mean that there is no connection.
    if (const auto warning = login::FirstConnectWarning(warnings))
      return ErrorText(warning->code, warning->text.c_str());
    return S_OK;
  } catch (const qv::ComError& error) {
    return LoginFailure(error);
  }
}

HRESULT CQvConnection::BuildConnectedDescriptor(const CBstr& text) {
  CFrec record(text);
  if (record.ReadRecord() != 1) return S_OK;  // no record: the descriptor stays as it was
  // The project is already connected at this point, so the descriptor is told outright that the
  // user can log in.
  const VARIANT_BOOL canLogin = VARIANT_TRUE;
  CComPtr<IDispatch> descriptor;
  const HRESULT hr = CProjectDescriptor::FromRecord(record, &canLogin, &descriptor);
  if (FAILED(hr)) return hr;
  connectedProject_ = descriptor;
  return S_OK;
}

// Makes one descriptor per record until no further record is read; a text without records gives an
// empty list and S_OK. The list goes out only when complete, so after an error the caller's
// pointer stays null.
HRESULT CQvConnection::BuildProjectList(const CBstr& text, IList** projectList) {
  if (!projectList) return E_POINTER;
  *projectList = nullptr;
  CComPtr<IList> list;
  HRESULT hr = CVariantList::CreateList(&list);
  if (FAILED(hr)) return hr;
  CFrec records(text);
  while (records.ReadRecord() == 1) {
    CComPtr<IDispatch> descriptor;
    hr = CProjectDescriptor::FromRecord(records, nullptr, &descriptor);
    if (FAILED(hr)) return hr;
    VARIANT item;
    VariantInit(&item);
    item.vt = VT_DISPATCH;
    // Only borrowed from descriptor, which releases it at the end of the pass. Clearing item as
    // well would release the same reference twice.
    item.pdispVal = descriptor.get();
    hr = list->Add(item);
    if (FAILED(hr)) return hr;
  }
  *projectList = list.Detach();
  return S_OK;
}

// Goes the whole way in one call: event, logout of an earlier login, new login, then Connect.
// Connect fires the connecting event itself, so a sink can be asked twice, the second time with
// the user name of the new login.
HRESULT CQvConnection::ConnectProject(BSTR ProjectName, BSTR UserName, BSTR Password) {
  auto lock = LockObject();
  if (const HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  CBstr password = TextOf(Password);
  DecryptIfEncrypted(password);
  if (!allowReconnect_) return ErrorMessage(kReconnectNotAllowed, kReconnectNotAllowedMessage);
  CBstr project = TextOf(ProjectName);
  {
    EventText args[] = {EventText(project), EventText(TextOf(UserName)), EventText(CBstr())};
    std::array<VARIANT, 3> values = {args[0].value, args[1].value, args[2].value};
    if (!FireVetoableEvent(kOnConnectingProject, values)) return ErrorMessage(kEventVeto, kEventVetoMessage);
  }
  CRemApiContext* context = link_.Context();
  // The veto comes before this logout, so a refused connect keeps the earlier login.
  if (context && context->loginInfo) {
    if (const HRESULT hr = Logout(); FAILED(hr)) return hr;
  }
  if (const HRESULT hr = Login(UserName, password); FAILED(hr)) return hr;
  // domainName_ may hold the domain that ConnectProjectEx stored; a domain inside the project name
  // replaces it.
  if (const auto split = login::SplitDomainProject(project.View())) {
    domainName_ = split->domain;
    project = split->project;
  }
  return Connect(domainName_, project);
}

// Hands the domain over through domainName_, which ConnectProject passes on to Connect. An empty
// one becomes DEFAULT.
HRESULT CQvConnection::ConnectProjectEx(BSTR DomainName, BSTR ProjectName, BSTR UserName, BSTR Password) {
  {
    auto lock = LockObject();
    const CBstr domain = TextOf(DomainName);
    domainName_ = domain.IsEmpty() ? CBstr(u"DEFAULT") : domain;
  }
  return ConnectProject(ProjectName, UserName, Password);
}

// ---- disconnect and logout ------------------------------------------------------

HRESULT CQvConnection::Disconnect() {
  QV_CONNECTION_TRACE("Disconnect");
  return DoDisconnect(true);
}

HRESULT CQvConnection::DisconnectProject() {
  QV_CONNECTION_TRACE("DisconnectProject");
  const HRESULT hr = DoDisconnect(true);
  // This includes settings that could not be written: the project is then closed, but the user
  // stays logged in.
  if (FAILED(hr)) return hr;
  return Logout();
}

// With flushAndTell the user's changed settings are written first; Logout passes false, and unsent
// changes are dropped. Without a session there is nothing to do and the result is S_OK. Sinks can
// veto before anything is changed.
HRESULT CQvConnection::DoDisconnect(bool flushAndTell) {
  QV_CONNECTION_TRACE("DoDisconnect");
  auto lock = LockObject();
  if (const HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  CRemApiContext* context = link_.Context();
  if (!context || !context->userSession) return S_OK;
  if (!FireVetoableEvent(kOnDisconnectingProject)) return ErrorMessage(kEventVeto, kEventVetoMessage);
  if (!allowReconnect_) return ErrorMessage(kReconnectNotAllowed, kReconnectNotAllowedMessage);
  // The user's changed settings are written before the project goes; when
  // that fails the project still closes, and the caller learns that the
  // changes were not kept.
  HRESULT settingsResult = S_OK;
  if (flushAndTell && !settingsCaches_.PrivateEmpty()) settingsResult = settingsCaches_.PutCategories(link_);
  // Cleared even after a failed write, so that the settings of this session do not carry over into
  // the next project.
  settingsCaches_.ClearPrivate();
  try {
    link_.DisconnectProject(flushAndTell);
    link_.ReleaseUserSession();
  } catch (const qv::ComError& error) {
    // The local session goes even though the server call failed, so the connection does not hold
    // on to a session that the server may have ended.
    link_.ReleaseUserSession();
    link_.ReleaseFactoryCache();
    tokenSource_.reset();
    return LoginFailure(error);
  }
  tokenSource_.reset();
  policyStatus_.Release();
  templateManager_.Release();
  connectedProject_.Release();
  // Fired once the project's objects have been released, so a sink finds the connection without a
  // project.
  FireEvent(kOnDisconnectProject);
  return settingsResult;
}

// Closes an open project first, without writing its settings, and then ends the login. A veto from
// a sink during that disconnect is returned and leaves the login in place. Without login info the
// result is S_OK.
HRESULT CQvConnection::Logout() {
  auto lock = LockObject();
  if (const HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  try {
    CRemApiContext* context = link_.Context();
    if (context && context->userSession && !context->userSession.Get()->ProjectKey().IsEmpty()) {
      if (const HRESULT hr = DoDisconnect(false); FAILED(hr)) return hr;
    }
    context = link_.Context();
    if (context && context->loginInfo) {
      // Catches a session without a project key, which the block above passes over. It is closed
      // without events, and before the login it rests on.
      if (context->userSession) {
        link_.DisconnectProject(false);
        link_.ReleaseUserSession();
      }
      link_.Logout();
      link_.ReleaseLoginInfo();
    }
    return S_OK;
  } catch (const qv::ComError& error) {
    return LoginFailure(error);
  }
}

// Reads the user, domain and project before the local logout, as they may be gone after it. Unlike
// Connect, it fires no connect event and rebuilds neither the descriptor nor the settings caches;
// it also passes true as the last argument of the link's connect, where Connect passes false.
HRESULT CQvConnection::Reconnect(BSTR Password) {
  CBstr user, domain, project;
  if (const HRESULT hr = get_UserName(user.BstrOut()); FAILED(hr)) return hr;
  user.CommitBstrOut();
  if (const HRESULT hr = get_DomainName(domain.BstrOut()); FAILED(hr)) return hr;
  domain.CommitBstrOut();
  if (const HRESULT hr = get_ProjectName(project.BstrOut()); FAILED(hr)) return hr;
  project.CommitBstrOut();
  DisconnectLocally();
  if (const HRESULT hr = Login(user, Password); FAILED(hr)) return hr;
  auto lock = LockObject();
  try {
    CFrec warnings;
    CBstr answer;
    const HRESULT hr = link_.ConnectProject(domain, project, warnings, answer, true);
    if (FAILED(hr)) return hr;
    CFrec record(answer);
    record.ReadRecord();
    ApplyPerformanceMonitorConfiguration(record.Get(u"PERFORMANCE_MONITOR_CLIENT_CONFIGURATION"));
    return hr;
  } catch (const qv::ComError& error) {
    return LoginFailure(error);
  }
}

// A logout that throws is ignored and the result is S_OK, so Reconnect goes on to its login even
// when the server cannot be reached.
HRESULT CQvConnection::DisconnectLocally() {
  auto lock = LockObject();
  try {
    link_.Logout();
  } catch (...) {
  }
  return S_OK;
}

// ---- password and keep-alive ---------------------------------------------------

HRESULT CQvConnection::get_Password(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  QV_CONNECTION_TRACE("get_Password");
  auto lock = LockObject();
  if (const HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  CRemApiContext* context = link_.Context();
  // Without a session the result is S_OK with a null string, so a caller has to look at the string
  // as well.
  if (!context || !context->userSession) return S_OK;
  if (!UserMayReadPassword()) return ErrorMessage(kNoPermission, kNoPermissionMessage);
  if (!allowReconnect_) return ErrorMessage(kNoPermission, kActionNotPermittedMessage);
  const auto held = context->userSession.Get();
  CQvUserSession& session = *held;
  // The cast gives null when the session holds no login info or one of another type. Both texts
  // then stay empty, and the stored password is used below.
  const CLoginInfo* info = dynamic_cast<const CLoginInfo*>(session.LoginInfo());
  CBstr authType, authMode;
  if (info) {
    info->FindParam(u"EXTERNAL_AUTH_TYPE", authType);
    info->FindParam(u"EXTERNAL_AUTH_MODE", authMode);
  }
  // Only the first character counts, so Y, y and Yes all turn it on. The empty test has to come
  // first, as View()[0] needs a character to read.
  const bool externalMode = !authMode.IsEmpty() && (authMode.View()[0] == u'Y' || authMode.View()[0] == u'y');
  if (externalMode && qv::text::EqualsNoCase(authType.View(), u"ZRN")) return get_AuthenticationToken(pVal);
  CBstr password = session.LoginInfo() ? session.LoginInfo()->Password() : CBstr();
  // Handed out in the clear only where the server's setting asks for it;
  // otherwise only this user on this machine can read it back.
  if (!disablePasswordEncryption_ && EncryptToMarkedHex(password) != S_OK)
    return ErrorText(kGeneralError, u"The password could not be protected.");
  *pVal = password.AllocSysString();
  return S_OK;
}

HRESULT CQvConnection::get_KeepConnection(VARIANT_BOOL* pVal) {
  if (!pVal) return E_POINTER;
  QV_CONNECTION_TRACE("get_KeepConnection");
  auto lock = LockObject();
  *pVal = keepConnection_;
  return S_OK;
}

// The server is told first, and the member changes only if it accepts. Without a server object the
// value is just stored, and the next plain login sends it.
HRESULT CQvConnection::put_KeepConnection(VARIANT_BOOL newVal) {
  QV_CONNECTION_TRACE("put_KeepConnection");
  auto lock = LockObject();
  if (const HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  IQvServerApi4* server = link_.Server();
  if (!server) {
    keepConnection_ = newVal;
    return S_OK;
  }
  // Only VARIANT_TRUE, which is -1, asks the server to keep the session; another nonzero value,
  // such as 1, sends the empty text.
  const CBstr request(newVal == VARIANT_TRUE ? u"Keep" : u"");
  BSTR response = nullptr;
  HRESULT hr = S_OK;
  try {
    hr = server->PingToServer(request, &response);
  } catch (...) {
    hr = E_FAIL;
  }
  // Freed after a failure as well; SysFreeString accepts null.
  SysFreeString(response);
  // The session keeps only what the server was told.
  if (FAILED(hr)) return hr;
  keepConnection_ = newVal;
  return hr;
}

// ---- project descriptors -------------------------------------------------------

HRESULT CQvConnection::get_ConnectedProjectDescriptor(IDispatch** pVal) {
  QV_CONNECTION_TRACE("GetAllVisibleProjectDescriptors");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CComPtr<IDispatch> descriptor;
  {
    auto lock = LockObject();
    // Taking a reference under the lock keeps the descriptor alive for the query below, even if
    // another thread disconnects in the meantime.
    descriptor = connectedProject_;
  }
  if (!descriptor) return ErrorText(QvOLE_DBNOTCONNECTED, u"Project is not connected.");
  return descriptor->QueryInterface(IID_IProjectDescriptor, reinterpret_cast<void**>(pVal));
}

// Asks the server afresh, while LoginEx reads its list from the login's answer; both build it with
// BuildProjectList.
HRESULT CQvConnection::GetAllVisibleProjectDescriptors(IList** ProjectList) {
  auto lock = LockObject();
  QV_CONNECTION_TRACE("GetAllVisibleProjectDescriptors");
  if (!ProjectList) return E_POINTER;
  *ProjectList = nullptr;
  IQvServerApi4* server = link_.Server();
  if (!server) return E_POINTER;
  BSTR answer = nullptr;
  const HRESULT hr = server->GetAllVisibleProjectDescriptors(&answer);
  // The text is copied first, so that the server's string can be freed before the result is
  // tested.
  const CBstr text = TextOf(answer);
  SysFreeString(answer);
  if (FAILED(hr)) return hr;
  return BuildProjectList(text, ProjectList);
}
