// Generic calls, extensions, transport settings and further getters of the connection.
#include "client/core/connection/connection.h"

// The token getters do not pass through here; TokenRequest calls GuardedGenericCall on the link
// directly. The answer string is left unwritten, so the caller has nothing to free.
HRESULT CQvConnection::GenericOneParamCall(BSTR, BSTR, BSTR*) { return E_NOTIMPL; }
HRESULT CQvConnection::GenericOneParamStreamDownloadCall(BSTR, BSTR, BSTR, BSTR*) { return E_NOTIMPL; }
// The list pointer is not cleared, so a caller must not release it after the failure unless it set
// the pointer itself.
HRESULT CQvConnection::GetLinkedProjects(BSTR, BSTR, BSTR, IList**) { return E_NOTIMPL; }
HRESULT CQvConnection::GetExtensions(LONG, IList**) { return E_NOTIMPL; }
HRESULT CQvConnection::GetServerSetting(BSTR, BSTR*) { return E_NOTIMPL; }
HRESULT CQvConnection::get_IsServerCompatible(VARIANT_BOOL*) { return E_NOTIMPL; }
// The flag is left unwritten, so a caller must not take its old value for the answer of a
// compatibility check.
HRESULT CQvConnection::InitAndCheckServerCompatibility(BSTR, VARIANT_BOOL*) { return E_NOTIMPL; }
HRESULT CQvConnection::SetServerCredentials(BSTR, BSTR) { return E_NOTIMPL; }
HRESULT CQvConnection::SetProxyCredentials(BSTR, LONG, BSTR, BSTR) { return E_NOTIMPL; }
HRESULT CQvConnection::ApplyClientCert(VARIANT) { return E_NOTIMPL; }
HRESULT CQvConnection::SetExecutionMode(LONG) { return E_NOTIMPL; }
// Third step of the cookie road, after InitConnectionEx and SetLoginMode. The failure code
// returned here makes RunCookieRoad stop before Login, and InitConnectionWithCookies hands the
// same code to its caller.
HRESULT CQvConnection::ApplyCookie(BSTR) { return E_NOTIMPL; }
HRESULT CQvConnection::SetBasicAuthHeaderMode(LONG) { return E_NOTIMPL; }
HRESULT CQvConnection::ImportConnectionSettings(IConnectionSettings*) { return E_NOTIMPL; }
HRESULT CQvConnection::UseInstanceCache() { return E_NOTIMPL; }
HRESULT CQvConnection::get_AsyncMailEnabled(VARIANT_BOOL*) { return E_NOTIMPL; }
// The value is dropped, so no later call can depend on it having been stored.
HRESULT CQvConnection::put_AsyncMailEnabled(VARIANT_BOOL) { return E_NOTIMPL; }
HRESULT CQvConnection::get_ReportManager(IDispatch**) { return E_NOTIMPL; }
HRESULT CQvConnection::get_BusinessViewsExcelReportManager(IDispatch**) { return E_NOTIMPL; }
HRESULT CQvConnection::get_PolicyStatus(IDispatch**) { return E_NOTIMPL; }
HRESULT CQvConnection::get_TemplateManager(IDispatch**) { return E_NOTIMPL; }
HRESULT CQvConnection::get_ServiceFactory(IDispatch**) { return E_NOTIMPL; }
HRESULT CQvConnection::get_ServiceFolderFactory(IDispatch**) { return E_NOTIMPL; }
HRESULT CQvConnection::get_ServiceGroupFactory(IDispatch**) { return E_NOTIMPL; }
HRESULT CQvConnection::get_ServiceChangeFactory(IDispatch**) { return E_NOTIMPL; }
HRESULT CQvConnection::get_ApplicationEntityTreeManager(IDispatch**) { return E_NOTIMPL; }
HRESULT CQvConnection::get_ChangeEntityTreeManager(IDispatch**) { return E_NOTIMPL; }
HRESULT CQvConnection::SetPerformanceMonitor(IUnknown*) { return E_NOTIMPL; }
HRESULT CQvConnection::UpdateClientPerformanceData(BSTR, BSTR*) { return E_NOTIMPL; }
HRESULT CQvConnection::ClearDataCache(BSTR) { return E_NOTIMPL; }
// No conversion takes place and the out string is not written. The input must not be taken as
// already converted; the same holds for the three conversions below.
HRESULT CQvConnection::ConvertVisualToLogicalDate(BSTR, BSTR, BSTR*) { return E_NOTIMPL; }
HRESULT CQvConnection::ConvertLogicalToVisualDate(BSTR, BSTR, BSTR*) { return E_NOTIMPL; }
HRESULT CQvConnection::ConvertVisualToLogicalDateType(LONG, VARIANT_BOOL, BSTR, BSTR*) { return E_NOTIMPL; }
HRESULT CQvConnection::ConvertLogicalToVisualDateType(LONG, VARIANT_BOOL, BSTR, BSTR*) { return E_NOTIMPL; }
