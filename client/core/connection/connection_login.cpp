// Login, project connect and disconnect of the connection.
#include "client/core/connection/connection.h"

// CookieRoadSteps::Login comes here when no project list is wanted. E_NOTIMPL is a failure code,
// so RunCookieRoad would return it and skip RepeatKeepConnection.
HRESULT CQvConnection::Login(BSTR, BSTR) { return E_NOTIMPL; }
// Chosen by CookieRoadSteps::Login when the caller wants the projects. The list pointer is not
// written here; on the cookie path it is null already, because InitConnectionWithCookiesEx clears
// it first.
HRESULT CQvConnection::LoginEx(BSTR, BSTR, IList**) { return E_NOTIMPL; }
HRESULT CQvConnection::LoginWithAuthenticationToken(BSTR) { return E_NOTIMPL; }
HRESULT CQvConnection::CreateSession() { return E_NOTIMPL; }
HRESULT CQvConnection::CreateSessionEx(IList**) { return E_NOTIMPL; }
HRESULT CQvConnection::InitConnectionWithApiKey(BSTR, BSTR, BSTR) { return E_NOTIMPL; }
HRESULT CQvConnection::InitConnectionWithApiKeyEx(BSTR, BSTR, BSTR, IList**) { return E_NOTIMPL; }
HRESULT CQvConnection::Connect(BSTR, BSTR) { return E_NOTIMPL; }
HRESULT CQvConnection::ConnectProject(BSTR, BSTR, BSTR) { return E_NOTIMPL; }
HRESULT CQvConnection::ConnectProjectEx(BSTR, BSTR, BSTR, BSTR) { return E_NOTIMPL; }
HRESULT CQvConnection::Disconnect() { return E_NOTIMPL; }
HRESULT CQvConnection::DisconnectProject() { return E_NOTIMPL; }
HRESULT CQvConnection::Logout() { return E_NOTIMPL; }
HRESULT CQvConnection::Reconnect(BSTR) { return E_NOTIMPL; }
HRESULT CQvConnection::DisconnectLocally() { return E_NOTIMPL; }
HRESULT CQvConnection::get_Password(BSTR*) { return E_NOTIMPL; }
HRESULT CQvConnection::get_KeepConnection(VARIANT_BOOL*) { return E_NOTIMPL; }
// RunCookieRoad ends with this setter through RepeatKeepConnection, so the HRESULT given here
// becomes the result of the whole road.
HRESULT CQvConnection::put_KeepConnection(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT CQvConnection::get_ConnectedProjectDescriptor(IDispatch**) { return E_NOTIMPL; }
HRESULT CQvConnection::GetAllVisibleProjectDescriptors(IList**) { return E_NOTIMPL; }
