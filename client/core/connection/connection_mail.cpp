// Mail, password change, run purge and follow-ups of the connection.
#include "client/core/connection/connection.h"

// No argument is read and nothing is sent. The failure code is the caller's only sign of that,
// here and in the other mail methods.
HRESULT CQvConnection::SendMail(BSTR, BSTR, BSTR, BSTR, VARIANT, BSTR) { return E_NOTIMPL; }
HRESULT CQvConnection::SendMailEx(BSTR, BSTR, BSTR, BSTR, LONG, VARIANT, BSTR) { return E_NOTIMPL; }
HRESULT CQvConnection::SendFramedMail(BSTR, BSTR, BSTR, BSTR, VARIANT) { return E_NOTIMPL; }
HRESULT CQvConnection::SendFramedMailEx(BSTR, BSTR, BSTR, BSTR, LONG, VARIANT) { return E_NOTIMPL; }
HRESULT CQvConnection::ChangePassword(BSTR, BSTR) { return E_NOTIMPL; }
// Nothing is purged from here; the permission checks, the server call and the cache cleanup of a
// purge are in PurgeRunsOnServer.
HRESULT CQvConnection::PurgeRuns(BSTR, LONG, VARIANT, LONG, VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT CQvConnection::PurgeRuns2(BSTR, BSTR, LONG, VARIANT, LONG, VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT CQvConnection::SynchronizeFollowUps(BSTR) { return E_NOTIMPL; }
HRESULT CQvConnection::ConnectToVCSAs(BSTR, BSTR, BSTR) { return E_NOTIMPL; }
HRESULT CQvConnection::SendMailWithCC(BSTR, BSTR, BSTR, BSTR, BSTR, VARIANT, BSTR) { return E_NOTIMPL; }
