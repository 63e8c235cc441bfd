// Helper objects, name lists and versions of the connection.
#include "client/core/connection/connection.h"

// Returns E_NOTIMPL without touching the out pointer, as do the other getters down to
// get_ModuleVisible. After the failure the caller's variable still holds what it held before, so
// start it at null.
HRESULT CQvConnection::get_Command(IDispatch**) { return E_NOTIMPL; }
HRESULT CQvConnection::get_DBManager(IDispatch**) { return E_NOTIMPL; }
HRESULT CQvConnection::get_Fields(BSTR, IList**) { return E_NOTIMPL; }
HRESULT CQvConnection::get_MailConditions(IDispatch**) { return E_NOTIMPL; }
HRESULT CQvConnection::get_Rules(IDispatch**) { return E_NOTIMPL; }
HRESULT CQvConnection::get_Analysis(IDispatch**) { return E_NOTIMPL; }
HRESULT CQvConnection::get_ExtendedStorage(IDispatch**) { return E_NOTIMPL; }
HRESULT CQvConnection::get_TextParam(IDispatch**) { return E_NOTIMPL; }
HRESULT CQvConnection::get_GraphBuilder(IDispatch**) { return E_NOTIMPL; }
HRESULT CQvConnection::get_CrossProjectAPI(IDispatch**) { return E_NOTIMPL; }
HRESULT CQvConnection::get_ExcelReportManager(IDispatch**) { return E_NOTIMPL; }
HRESULT CQvConnection::get_VCS(IDispatch**) { return E_NOTIMPL; }
HRESULT CQvConnection::get_QvSettings(IDispatch**) { return E_NOTIMPL; }
HRESULT CQvConnection::get_ExtensionsManager(IDispatch**) { return E_NOTIMPL; }
HRESULT CQvConnection::get_UsersList(IList**) { return E_NOTIMPL; }
HRESULT CQvConnection::get_UserGroupsList(IList**) { return E_NOTIMPL; }
// The flag stays unwritten, so test the HRESULT before reading it; an unset VARIANT_BOOL does not
// mean "not visible".
HRESULT CQvConnection::get_ModuleVisible(LONG, VARIANT_BOOL*) { return E_NOTIMPL; }
// Neither argument is read, so a null settings object gets the same E_NOTIMPL as a valid one.
HRESULT CQvConnection::ImportConnectionSettings2(IConnectionSettings*, BSTR) { return E_NOTIMPL; }
HRESULT CQvConnection::SetConnectionSettingsLockKey(BSTR) { return E_NOTIMPL; }
