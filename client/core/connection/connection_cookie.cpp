// Cookie initialization, session cookie, tokens and password reset of the connection.
#include "client/core/connection/connection.h"

// Answers the connection's cookie, token, session id and password reset calls with E_NOTIMPL,
// whatever the arguments. No out parameter is written, so a caller must test the result before
// reading one; a variable passed in keeps its earlier value. Neither the object lock nor the
// connection state is touched, so the answer is the same before and after a server is bound.
HRESULT CQvConnection::InitConnectionWithCookies(BSTR, BSTR) { return E_NOTIMPL; }
HRESULT CQvConnection::InitConnectionWithCookiesEx(BSTR, BSTR, IList**) { return E_NOTIMPL; }
HRESULT CQvConnection::get_ApplicativeSessionCookie(BSTR*) { return E_NOTIMPL; }
HRESULT CQvConnection::get_AuthenticationToken(BSTR*) { return E_NOTIMPL; }
HRESULT CQvConnection::get_SessionToken(BSTR*) { return E_NOTIMPL; }
HRESULT CQvConnection::get_LDAPToken(BSTR*) { return E_NOTIMPL; }
HRESULT CQvConnection::GetApprovalId(BSTR, BSTR*) { return E_NOTIMPL; }
HRESULT CQvConnection::GetAuthenticationToken(BSTR, BSTR*) { return E_NOTIMPL; }
HRESULT CQvConnection::get_LoginSessionId(LONG*) { return E_NOTIMPL; }
HRESULT CQvConnection::get_ProjectSessionId(LONG*) { return E_NOTIMPL; }
HRESULT CQvConnection::get_ExternalAuthenticationEnabled(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT CQvConnection::SSPRSendMail(BSTR) { return E_NOTIMPL; }
HRESULT CQvConnection::SSPRChangePassword(BSTR, BSTR, BSTR) { return E_NOTIMPL; }
HRESULT CQvConnection::IsSSPREnabled(VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT CQvConnection::IsLocalPasswordChangable(SHORT*) { return E_NOTIMPL; }
HRESULT CQvConnection::IsSingleSignOutEnabled(SHORT*) { return E_NOTIMPL; }
HRESULT CQvConnection::get_OrvalisAuthenticationToken(BSTR*) { return E_NOTIMPL; }
