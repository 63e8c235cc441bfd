// Cookie initialization, session cookie, tokens and password reset of the
// connection.
#include "client/core/connection/connection.h"
#include "client/core/errors/error_codes.h"
#include "client/core/connection/cookie/connection_cookie_requests.h"
#include "client/core/connection/cookie/connection_cookie_road.h"
#include "client/core/connection/cookie/connection_cookie_session.h"
#include "client/core/connection/services/connection_services_calls.h"
#include "client/core/errors/global_errors.h"
#include "client/core/module/module_settings.h"

namespace {


// VARIANT_TRUE for a set flag, as every boolean of the type library.
SHORT BoolOut(bool on) { return on ? VARIANT_TRUE : VARIANT_FALSE; }

}  // namespace

// The cookie road's steps are the connection's own members.
class CQvConnection::CookieRoadSteps : public ICookieRoadSteps {
 public:
  // Holds a plain reference, so the steps must not outlive the connection. InitAndLogin keeps them
  // on its stack for one run.
  explicit CookieRoadSteps(CQvConnection& connection) : c_(connection) {}

  HRESULT InitConnectionEx(const CBstr& serverName) override { return c_.InitConnectionEx(serverName); }
  // Goes straight to the server interface, so it relies on the link having one after
  // InitConnectionEx; otherwise the road ends with E_POINTER. The port is sent even when the mode
  // is 0.
  HRESULT SetLoginMode() override {
    IQvServerApi4* server = c_.link_.Server();
    if (!server) return E_POINTER;
    return server->SetLoginMode(c_.forceLoginSslMode_ ? 1 : 0, c_.loginSslPort_);
  }
  HRESULT ApplyCookie(const CBstr& cookies) override { return c_.ApplyCookie(cookies); }
  // A null list pointer selects the plain login. RunCookieRoad passes an empty password, since the
  // cookies were applied in the step before.
  HRESULT Login(const CBstr& userName, const CBstr& password, IList** projects) override {
    return projects ? c_.LoginEx(userName, password, projects) : c_.Login(userName, password);
  }
  // Hands the stored flag back to its own setter, so the setting is applied again once the login
  // has succeeded.
  HRESULT RepeatKeepConnection() override { return c_.put_KeepConnection(c_.keepConnection_); }

 private:
  CQvConnection& c_;
};

// Common body of both cookie entry points. The login name comes from the module settings, not from
// the caller. cookieInitialized_ goes in by reference and is true only while the road's steps run.
HRESULT CQvConnection::InitAndLogin(BSTR ServerName, BSTR Cookies, bool withList, IList** ProjectList) {
  QV_CONNECTION_TRACE("InitAndLogin");
  auto lock = LockObject();
  CookieRoadSteps steps(*this);
  CBstr user(qv::core::Settings().cookieLoginUser);
  // Without withList the list pointer is dropped, which makes the login step choose Login over
  // LoginEx.
  return RunCookieRoad(steps, CBstr(ServerName), CBstr(Cookies), user, withList ? ProjectList : nullptr,
                       cookieInitialized_);
}

HRESULT CQvConnection::InitConnectionWithCookies(BSTR ServerName, BSTR Cookies) {
  QV_CONNECTION_TRACE("InitConnectionWithCookies");
  // InitAndLogin takes the same lock again on this thread, so the object lock has to be
  // re-entrant.
  auto lock = LockObject();
  return InitAndLogin(ServerName, Cookies, false, nullptr);
}

HRESULT CQvConnection::InitConnectionWithCookiesEx(BSTR ServerName, BSTR Cookies, IList** ProjectList) {
  QV_CONNECTION_TRACE("InitConnectionWithCookiesEx");
  // Checked and cleared before any work, so a failure in a later step leaves the caller with null
  // unless that step wrote the list.
  if (!ProjectList) return E_POINTER;
  *ProjectList = nullptr;
  auto lock = LockObject();
  return InitAndLogin(ServerName, Cookies, true, ProjectList);
}

HRESULT CQvConnection::get_ApplicativeSessionCookie(BSTR* pVal) {
  auto lock = LockObject();
  QV_CONNECTION_TRACE("GetApplicativeSessionCookie");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CRemApiContext* context = link_.Context();
  // Having no session is not an error here: S_FALSE passes SUCCEEDED while the string is null, so
  // callers must test for S_OK or for null.
  if (!context || !context->userSession) return S_FALSE;
  // Kept in a named variable because session below is a reference into what it holds.
  const auto held = context->userSession.Get();
  CQvUserSession& session = *held;
  return TextOut(MakeApplicativeSessionCookie(session.LoginSessionId(), session.LoginSessionKey()), pVal);
}

// Shared path of the token and approval calls: sends the named function with the request text and
// copies the answer out. The string is cleared first, so it is null when the call fails. iid only
// decides which interface the error is reported for.
HRESULT CQvConnection::TokenRequest(const OLECHAR* function, const CBstr& request, BSTR* out, REFIID iid) {
  auto lock = LockObject();
  if (!out) return E_POINTER;
  *out = nullptr;
  // Only a ComError is turned into an HRESULT; any other exception passes on to the caller.
  try {
    CBstr answer;
    GuardedGenericCall(link_, CBstr(function), request, answer);
    return TextOut(answer, out);
  } catch (const qv::ComError& error) {
    return ConnectionFailure(error, iid);
  }
}

HRESULT CQvConnection::get_AuthenticationToken(BSTR* pVal) {
  QV_CONNECTION_TRACE("get_AuthenticationToken");
  return TokenRequest(kCreateAuthTokenCall, CBstr(), pVal, IID_IQvConnection5);
}

HRESULT CQvConnection::get_SessionToken(BSTR* pVal) {
  QV_CONNECTION_TRACE("get_SessionToken");
  return TokenRequest(kSessionTokenCall, CBstr(), pVal, IID_IQvConnection5);
}

HRESULT CQvConnection::get_LDAPToken(BSTR* pVal) {
  QV_CONNECTION_TRACE("get_LDAPToken");
  return TokenRequest(kCreateLdapTokenCall, CBstr(), pVal, IID_IQvConnection7);
}

HRESULT CQvConnection::get_OrvalisAuthenticationToken(BSTR* pVal) {
  QV_CONNECTION_TRACE("get_OrvalisAuthenticationToken");
  return TokenRequest(kProductAuthTokenCall, CBstr(), pVal, IID_IQvConnection13);
}

HRESULT CQvConnection::GetApprovalId(BSTR StartTime, BSTR* ApprovalId) {
  QV_CONNECTION_TRACE("GetApprovalId");
  if (!ApprovalId) return E_POINTER;
  *ApprovalId = nullptr;
  auto lock = LockObject();
  // Two conditions must hold before the server is asked: the connection check passes, and the
  // link's context has a user session.
  if (HRESULT hr = CheckConnected(IID_IQvConnection13); FAILED(hr)) return hr;
  CRemApiContext* context = link_.Context();
  if (!context || !context->userSession) return Error(QvOLE_DBNOTCONNECTED, IID_IQvConnection13);
  return TokenRequest(kApprovalIdCall, ApprovalIdRequest(CBstr(StartTime)), ApprovalId, IID_IQvConnection13);
}

HRESULT CQvConnection::GetAuthenticationToken(BSTR ApprovalId, BSTR* Token) {
  QV_CONNECTION_TRACE("GetAuthenticationToken");
  auto lock = LockObject();
  // A null Token needs no check of its own, because TokenRequest rejects it before the server is
  // called.
  return TokenRequest(kTokenByApprovalCall, TokenByApprovalRequest(CBstr(ApprovalId)), Token, IID_IQvConnection13);
}

HRESULT CQvConnection::get_LoginSessionId(LONG* pVal) {
  auto lock = LockObject();
  if (!pVal) return E_POINTER;
  *pVal = -1;
  CRemApiContext* context = link_.Context();
  // The id is kept as text and converted on each read: "17" gives 17, while "0" gives -1, the same
  // value as having no session. The method returns S_OK either way, so -1 is the only sign.
  if (context && context->userSession) *pVal = SessionIdValue(context->userSession.Get()->LoginSessionId());
  return S_OK;
}

HRESULT CQvConnection::get_ProjectSessionId(LONG* pVal) {
  auto lock = LockObject();
  if (!pVal) return E_POINTER;
  *pVal = -1;
  CRemApiContext* context = link_.Context();
  if (context && context->userSession) *pVal = SessionIdValue(context->userSession.Get()->ProjectSessionId());
  return S_OK;
}

HRESULT CQvConnection::get_ExternalAuthenticationEnabled(VARIANT_BOOL* pVal) {
  QV_CONNECTION_TRACE("get_ExternalAuthenticationEnabled");
  if (!pVal) return E_POINTER;
  auto lock = LockObject();
  *pVal = externalAuthMode_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CQvConnection::SSPRSendMail(BSTR UserName) {
  auto lock = LockObject();
  IQvServerApi4* server = link_.Server();
  // Reported with error text under the password reset interface, so a caller can tell a missing
  // server from a refusal by the call itself.
  if (!server) return Global::MakeError(E_POINTER, u"Zeph server is not connected.", CLSID_QvConnection,
                                        IID_ISelfServicePasswordReset);
  return server->SSPRSendMail(ResetMailRequest(CBstr(UserName)));
}

HRESULT CQvConnection::SSPRChangePassword(BSTR Password, BSTR Cipher, BSTR UserName) {
  auto lock = LockObject();
  IQvServerApi4* server = link_.Server();
  if (!server) return Global::MakeError(E_POINTER, u"Zeph server is not connected.", CLSID_QvConnection,
                                        IID_ISelfServicePasswordReset);
  // The password leaves here only in the form ResetPasswordRequest gives it; the user name and
  // cipher are left out of the request when empty.
  return server->SSPRChangePassword(ResetPasswordRequest(CBstr(Password), CBstr(Cipher), CBstr(UserName)));
}

HRESULT CQvConnection::IsSSPREnabled(VARIANT_BOOL* Enabled) {
  auto lock = LockObject();
  if (!Enabled) return E_POINTER;
  *Enabled = ssprEnabled_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CQvConnection::IsLocalPasswordChangable(SHORT* Changable) {
  auto lock = LockObject();
  if (!Changable) return E_POINTER;
  *Changable = BoolOut(localUserPasswordChangeEnabled_);
  return S_OK;
}

HRESULT CQvConnection::IsSingleSignOutEnabled(SHORT* Enabled) {
  auto lock = LockObject();
  if (!Enabled) return E_POINTER;
  *Enabled = BoolOut(singleSignOut_);
  return S_OK;
}

// Has three outcomes: E_FAIL without a session, S_OK when the site checks its own users, S_FALSE
// when it does not. S_FALSE counts as success, so compare with S_OK and do not use SUCCEEDED.
HRESULT CQvConnection::UsesOwnAuthentication() {
  CRemApiContext* context = link_.Context();
  if (!context || !context->userSession) return E_FAIL;
  // Without login information the site parameters are unknown, and nothing
  // says the site authenticates elsewhere.
  const auto login = context->loginInfo.Get();
  if (!login) return S_OK;
  // The leading :: is needed, since the member of the same name hides the free function.
  return ::UsesOwnAuthentication(*login) ? S_OK : S_FALSE;
}
