// Helper objects, name lists and versions of the connection.
#include "client/core/connection/connection.h"

// Each of these answers E_NOTIMPL and leaves its out pointer untouched, so a caller has to check
// the result before reading what it passed in.
HRESULT CQvConnection::get_VCS(IDispatch**) { return E_NOTIMPL; }
HRESULT CQvConnection::get_QvSettings(IDispatch**) { return E_NOTIMPL; }
HRESULT CQvConnection::get_ExtensionsManager(IDispatch**) { return E_NOTIMPL; }
HRESULT CQvConnection::get_UsersList(IList**) { return E_NOTIMPL; }
HRESULT CQvConnection::ImportConnectionSettings2(IConnectionSettings*, BSTR) { return E_NOTIMPL; }
HRESULT CQvConnection::SetConnectionSettingsLockKey(BSTR) { return E_NOTIMPL; }
