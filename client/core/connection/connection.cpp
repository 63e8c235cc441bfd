// The connection object's life, its error results and the plain properties
// that expose its state.
#include "client/core/connection/connection.h"

#include <atomic>

#include "client/core/errors/error_codes.h"
#include "client/core/link/connection_settings.h"
#include "client/core/errors/debug_print.h"
#include "client/core/errors/global_errors.h"
#include "client/core/module/module_settings.h"
#include "client/core/project/project_map.h"

namespace {

// Given by CheckConnected when the object is connected but has no open session.
constexpr LONG kNotInitialized = 1001;
// Given by CheckConnected when the object is not connected at all.
constexpr LONG kNotConnected = 1600;

// One switch for the whole process. The static is initialised on the first call, from the
// showProgress setting as it stands then; a later change of that setting does not reach it, only
// SetUsingProgress does.
std::atomic<bool>& ProgressSwitch() {
  static std::atomic<bool> on{qv::core::Settings().showProgress != 0};
  return on;
}


}  // namespace

// Relaxed order is enough here, because the flag stands alone and publishes no other data.
bool UsingProgress() { return ProgressSwitch().load(std::memory_order_relaxed); }
void SetUsingProgress(bool on) { ProgressSwitch().store(on, std::memory_order_relaxed); }

// Returns the module's slot by reference, so a caller can put another monitor in it. It is empty
// until someone does.
CComPtr<IPerformanceMonitor>& ModulePerformanceMonitor() {
  static CComPtr<IPerformanceMonitor> monitor;
  return monitor;
}

// The three event sources are members, registered by address, so they live as long as the
// connection points that refer to them are needed by this object.
CQvConnection::CQvConnection() {
  AddConnectionPoint(&progressEvents_);
  AddConnectionPoint(&zephEvents_);
  AddConnectionPoint(&reporterEvents_);
}

CQvConnection::~CQvConnection() = default;

// The settings object comes first, because its failure is returned as the result of the
// construction, before anything else is set up.
HRESULT CQvConnection::FinalConstruct() {
  const HRESULT hr = CConnectionSettings::CreateInstance(nullptr, IID_IConnectionSettingsInternal,
                                                         reinterpret_cast<void**>(&settings_));
  if (FAILED(hr)) return hr;
  // The connection takes its own reference to the monitor. Replacing the module's slot afterwards
  // does not by itself change a connection that is already constructed.
  performanceMonitor_ = ModulePerformanceMonitor();
  DebugPrint("[Zeph] create Qvconnection. QvConnection CPP compiled on %s %s", __DATE__, __TIME__);
  return S_OK;
}

void CQvConnection::FinalRelease() {
  // Links that outlive the connection stop reporting to it.
  DetachOwner();
  // An exception from ending the session stops here, so that the steps below, which detach the
  // progress relay and close the gate, still run.
  try {
    // A sink may veto the disconnecting event, but the object goes all the
    // same: the server session is ended without asking again, or it would
    // stay open on the server with nobody left to release it.
    if (FAILED(ReleaseServerSession(true))) ReleaseServerSession(false);
  } catch (...) {
  }
  // A connection released while bound but without an open session still
  // has its relay advised on the link.
  UnadviseProgressSink();
  // Reports already under way on transport threads end before the object
  // does; no lock of the object is held here, so their sinks may still
  // call back into it.
  progressGate_->Close();
}

// The three error builders differ only in where the text comes from: the code alone, a message id,
// or a text given by the caller. Each names this class and the interface iid as the source of the
// error.
HRESULT CQvConnection::Error(LONG code, REFIID iid) {
  return Global::MakeQvError(code, CLSID_QvConnection, iid);
}

HRESULT CQvConnection::ErrorMessage(LONG code, UINT messageId, REFIID iid) {
  return Global::MakeQvError(code, messageId, CLSID_QvConnection, iid);
}

HRESULT CQvConnection::ErrorText(LONG code, const OLECHAR* text, REFIID iid) {
  return Global::MakeQvError(code, text, CLSID_QvConnection, iid);
}

// The order of the tests decides the code: an object that is not connected gives 1600 whatever
// sessionOpen_ says, and 1001 is left for a connected object without a session. It takes no lock
// itself; the members here call it after LockObject, so that the answer still holds while they go
// on to use the link.
HRESULT CQvConnection::CheckConnected(REFIID iid) {
  if (!connected_) return Error(kNotConnected, iid);
  if (!sessionOpen_) return Error(kNotInitialized, iid);
  return S_OK;
}

// The cast names the one interface through which IDispatch is reached. The returned pointer holds
// a reference, so the object stays alive while the caller keeps it.
CComPtr<IDispatch> CQvConnection::SelfDispatch() {
  return CComPtr<IDispatch>(static_cast<IQvConnection13*>(this));
}

// COM clients ask this before they read the error object. An interface whose members return
// results built by Error and its siblings has to be in this list, or a client gets S_FALSE and
// ignores the text.
HRESULT CQvConnection::InterfaceSupportsErrorInfo(REFIID riid) {
  static const IID* const kSupported[] = {
      &IID_IQvConnection13, &IID_IQvConnection12, &IID_IQvConnection11, &IID_IQvConnection10,
      &IID_IQvConnection9,  &IID_IQvConnection8,  &IID_IQvConnection7,  &IID_IQvConnection6,
      &IID_IQvConnection5,  &IID_IQvConnection4,  &IID_IQvConnection3,  &IID_IQvConnection2,
      &IID_IQvConnection,   &IID_IQvProgressNotify, &IID_ISelfServicePasswordReset, &IID_IUnitTestSupport,
      &IID_IConnectionPointContainer, &IID_IRequestReporter, &IID__IPerformanceMonitorHelper,
      &IID_IQvConnection_CreateMap, &IID__ISupportClearDataCache, &IID__IDateConverter2,
  };
  for (const IID* iid : kSupported) {
    if (*iid == riid) return S_OK;
  }
  return S_FALSE;
}

HRESULT CQvConnection::UnitTestEnviromentOption(LONG Option) {
  QV_CONNECTION_TRACE("UnitTestEnviromentOption");
  auto lock = LockObject();
  unitTestNumber_ = Option;
  return S_OK;
}

HRESULT CQvConnection::UnitTestProfile(BSTR FilePath) {
  QV_CONNECTION_TRACE("UnitTestProfile");
  auto lock = LockObject();
  unitTestFilePath_ = CBstr(FilePath);
  return S_OK;
}

HRESULT CQvConnection::get_Connected(VARIANT_BOOL* pVal) {
  QV_CONNECTION_TRACE("get_Connected");
  if (!pVal) return E_POINTER;
  auto lock = LockObject();
  *pVal = connected_;
  return S_OK;
}

// True only when the user session has a project key; a session with an empty key is reported as
// VARIANT_FALSE with S_OK. The out value is set to false before the connection check, so it is
// defined on failure too.
HRESULT CQvConnection::get_ProjectConnected(VARIANT_BOOL* pVal) {
  QV_CONNECTION_TRACE("get_ProjectConnected");
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  auto lock = LockObject();
  if (HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  CRemApiContext* context = link_.Context();
  if (context && context->userSession && !context->userSession.Get()->ProjectKey().IsEmpty()) *pVal = VARIANT_TRUE;
  return S_OK;
}

// Looks at the login information and not at the user session, so a user who has logged in but
// opened no project already counts.
HRESULT CQvConnection::get_LoggedIn(VARIANT_BOOL* pVal) {
  QV_CONNECTION_TRACE("get_LoggedIn");
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  auto lock = LockObject();
  if (HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  CRemApiContext* context = link_.Context();
  if (context && context->loginInfo) *pVal = VARIANT_TRUE;
  return S_OK;
}

HRESULT CQvConnection::get_ServerName(BSTR* pVal) {
  QV_CONNECTION_TRACE("get_ServerName");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  auto lock = LockObject();
  // Without a connection this is S_FALSE with a null text, not the 1600 that CheckConnected would
  // give. The URL, address and domain members below follow the same rule.
  if (!connected_) return S_FALSE;
  return TextOut(serverUrl_, pVal);
}

HRESULT CQvConnection::get_ServerURL(BSTR* pVal) {
  QV_CONNECTION_TRACE("get_ServerURL");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  auto lock = LockObject();
  if (!connected_) return S_FALSE;
  std::u16string_view url = serverUrl_.View();
  // Cuts the URL at the first "/wcomsrv.dll", together with whatever follows it:
  // "host/qv/wcomsrv.dll" becomes "host/qv". The search is case-sensitive, and a URL without that
  // part, or one that begins with it, is returned whole.
  const std::size_t at = url.find(u"/wcomsrv.dll");
  if (at != std::u16string_view::npos && at > 0) url = url.substr(0, at);
  return TextOut(CBstr(url), pVal);
}

HRESULT CQvConnection::get_ServerAddress(BSTR* pVal) {
  QV_CONNECTION_TRACE("get_ServerAddress");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  auto lock = LockObject();
  if (!connected_) return S_FALSE;
  return TextOut(serverAddress_, pVal);
}

HRESULT CQvConnection::get_DomainName(BSTR* pVal) {
  QV_CONNECTION_TRACE("get_DomainName");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  auto lock = LockObject();
  if (!connected_) return S_FALSE;
  return TextOut(domainName_, pVal);
}

// The members below read the open project's user session; each leaves its
// out value null (or fails with 1021 where the value cannot be null) when
// there is none.
#define QV_SESSION_TEXT(Member, Trace, Expr)                           \
  HRESULT CQvConnection::Member(BSTR* pVal) {                          \
    QV_CONNECTION_TRACE(Trace);                                        \
    if (!pVal) return E_POINTER;                                       \
    *pVal = nullptr;                                                   \
    auto lock = LockObject();                                          \
    if (HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) { \
      return hr;                                                       \
    }                                                                  \
    CRemApiContext* context = link_.Context();                         \
    if (!context || !context->userSession) return S_OK;               \
    const auto held = context->userSession.Get();                      \
    CQvUserSession& session = *held;                                   \
    (void)session;                                                     \
    return TextOut(Expr, pVal);                                        \
  }

namespace {

// "7@DEMO" gives "DEMO" and "a@b@c" gives "c". A key without "@" comes back unchanged, and one
// that ends in "@" gives an empty text.
CBstr AfterLastAt(const CBstr& key) {
  const std::size_t at = key.View().rfind(u'@');
  return at == std::u16string_view::npos ? key : CBstr(key.View().substr(at + 1));
}

// The project data of the open project; null without one.
RefPtr<CProjectData> ProjectDataOf(const CRemApiContext& context) {
  RefPtr<CProjectData> data;
  if (!context.userSession) return data;
  // The lookup needs both the project key and the project user. On failure a fresh null pointer is
  // returned instead of data, so nothing the lookup may have put there reaches the caller.
  if (FAILED(FindProjectData(context.userSession.Get()->ProjectKey(), context.projectUser, data))) {
    return RefPtr<CProjectData>();
  }
  return data;
}

// Reads one text field of the project data, chosen by a pointer to member, so that a single
// function serves all the repository members and the database type. Without project data the
// result is an empty text.
CBstr ProjectFolder(const CRemApiContext& context, CBstr CProjectData::*folder) {
  RefPtr<CProjectData> data = ProjectDataOf(context);
  if (!data) return CBstr();
  // The project data has a lock of its own, taken here while the calling member already holds the
  // connection's. The field is copied into the return value before this lock is released.
  auto lock = data->Lock();
  return (*data).*folder;
}

}  // namespace

// The last argument is an expression expanded inside the member's body, after its checks. It can
// therefore use `session` and `*context` without testing them, and it is evaluated under the
// object's lock.
QV_SESSION_TEXT(get_ProjectName, "get_ProjectName", AfterLastAt(session.ProjectKey()))
QV_SESSION_TEXT(get_DBName, "get_DBName", session.DbName())
QV_SESSION_TEXT(get_TestRepository, "get_TestRepository", ProjectFolder(*context, &CProjectData::TestRepository))
QV_SESSION_TEXT(get_CheckoutRepository, "get_CheckoutRepository",
                ProjectFolder(*context, &CProjectData::CheckoutRepository))
QV_SESSION_TEXT(get_ViewsRepository, "get_ViewsRepository", ProjectFolder(*context, &CProjectData::ViewsRepository))
QV_SESSION_TEXT(get_VcsDbRepository, "get_VcsDbRepository", ProjectFolder(*context, &CProjectData::VcsDbRepository))
#undef QV_SESSION_TEXT

HRESULT CQvConnection::get_UserName(BSTR* pVal) {
  QV_CONNECTION_TRACE("get_UserName");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  auto lock = LockObject();
  if (HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  CRemApiContext* context = link_.Context();
  // Being connected but not logged in is no error here: the caller gets S_OK and a null text.
  if (!context || !context->loginInfo) return S_OK;
  return TextOut(context->loginInfo.Get()->UserName(), pVal);
}

HRESULT CQvConnection::get_DBType(BSTR* pVal) {
  QV_CONNECTION_TRACE("get_DBType");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  auto lock = LockObject();
  if (HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  CRemApiContext* context = link_.Context();
  if (!context || !context->userSession) return Error(QvOLE_DBNOTCONNECTED);
  // A session whose project data cannot be found passes an empty text on from ProjectFolder,
  // whereas get_DirectoryPath and get_ProjectProperties fail in that case.
  return TextOut(ProjectFolder(*context, &CProjectData::DBType), pVal);
}

HRESULT CQvConnection::get_DirectoryPath(LONG DirectoryType, BSTR* pVal) {
  auto lock = LockObject();
  QV_CONNECTION_TRACE("get_DirectoryPath");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  if (HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  CRemApiContext* context = link_.Context();
  if (!context || !context->userSession) return Error(QvOLE_DBNOTCONNECTED);
  RefPtr<CProjectData> data = ProjectDataOf(*context);
  // A missing user session and a failed project data lookup give the caller the same code, so the
  // two cannot be told apart from outside.
  if (!data) return Error(QvOLE_DBNOTCONNECTED);
  return TextOut(data->GetDirectoryPath(DirectoryType), pVal);
}

HRESULT CQvConnection::get_ProjectProperties(IDispatch** pVal) {
  QV_CONNECTION_TRACE("get_ProjectProperties");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  auto lock = LockObject();
  if (HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  CRemApiContext* context = link_.Context();
  if (!context || !context->userSession) return Error(QvOLE_DBNOTCONNECTED);
  RefPtr<CProjectData> data = ProjectDataOf(*context);
  if (!data) return Error(QvOLE_DBNOTCONNECTED);
  // The project data fills the out pointer itself, and its result goes to the caller unchanged.
  return data->GetProjectProperties(pVal);
}

HRESULT CQvConnection::get_ReportRole(BSTR* pVal) {
  QV_CONNECTION_TRACE("get_ReportRole");
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  auto lock = LockObject();
  if (HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  CRemApiContext* context = link_.Context();
  if (!context || !context->userSession) return Error(QvOLE_DBNOTCONNECTED);
  // The role comes from the user session itself, so no project data is looked up.
  return TextOut(context->userSession.Get()->ReportRole(), pVal);
}

HRESULT CQvConnection::get_ServerTime(DATE* pVal) {
  auto lock = LockObject();
  if (!pVal) return E_POINTER;
  // The out value is not preset in this member: when the connection check fails, it keeps what the
  // caller had in it.
  if (HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  return link_.GetServerTime(pVal);
}

HRESULT CQvConnection::get_IsSearchSupported(VARIANT_BOOL* pVal) {
  auto lock = LockObject();
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  if (HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  CRemApiContext* context = link_.Context();
  if (!context || !context->userSession) return Error(QvOLE_DBNOTCONNECTED);
  *pVal = context->userSession.Get()->SearchSupported() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

// There is no connection check: the stored text is handed out in whatever state the connection is.
// The two brand members below do the same.
HRESULT CQvConnection::get_LoginMetadata(BSTR* pVal) {
  auto lock = LockObject();
  QV_CONNECTION_TRACE("get_LoginMetadata");
  if (!pVal) return E_POINTER;
  return TextOut(loginMetadata_, pVal);
}

HRESULT CQvConnection::get_Brand(BSTR* pVal) {
  auto lock = LockObject();
  if (!pVal) return E_POINTER;
  return TextOut(brand_, pVal);
}

HRESULT CQvConnection::get_BrandDisplayName(BSTR* pVal) {
  auto lock = LockObject();
  if (!pVal) return E_POINTER;
  return TextOut(brandDisplayName_, pVal);
}

HRESULT CQvConnection::get_AllowReconnect(VARIANT_BOOL* pVal) {
  QV_CONNECTION_TRACE("get_AllowReconnect");
  if (!pVal) return E_POINTER;
  auto lock = LockObject();
  *pVal = allowReconnect_;
  return S_OK;
}

// The flag is kept in the connection, but the right to change it comes from the user session,
// which must be privileged or elevated; one of the two is enough. No CheckConnected is made, so an
// object without a connection or session ends in the same error 1300 as a user who lacks the
// right.
HRESULT CQvConnection::put_AllowReconnect(VARIANT_BOOL newVal) {
  QV_CONNECTION_TRACE("put_AllowReconnect");
  auto lock = LockObject();
  CRemApiContext* context = link_.Context();
  if (context && context->userSession) {
    const auto held = context->userSession.Get();
    CQvUserSession& session = *held;
    if (session.PrivilegedFlag() || session.ElevationFlag()) {
      allowReconnect_ = newVal;
      return S_OK;
    }
  }
  return ErrorMessage(1300, 258);
}

HRESULT CQvConnection::get_UsingProgress(VARIANT_BOOL* pVal) {
  QV_CONNECTION_TRACE("get_UsingProgressCallback");
  // The switch belongs to the process and is atomic, so neither this member nor its setter takes
  // the object's lock. Setting it through one connection changes what every other connection in
  // the process reads.
  if (!pVal) return E_POINTER;
  *pVal = UsingProgress() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CQvConnection::put_UsingProgress(VARIANT_BOOL newVal) {
  QV_CONNECTION_TRACE("put_UsingProgressCallback");
  SetUsingProgress(newVal != 0);
  return S_OK;
}

HRESULT CQvConnection::get_IgnoreHtmlFormat(VARIANT_BOOL* pVal) {
  QV_CONNECTION_TRACE("get_IgnoreHtmlFormat");
  if (!pVal) return E_POINTER;
  *pVal = VARIANT_FALSE;
  auto lock = LockObject();
  CRemApiContext* context = link_.Context();
  // Without a connection check, a missing session is the one reason for failure here; the setter
  // below reports 1600 or 1001 before it gets this far.
  if (!context || !context->userSession) return Error(QvOLE_DBNOTCONNECTED);
  *pVal = context->userSession.Get()->IgnoreHtml() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT CQvConnection::put_IgnoreHtmlFormat(VARIANT_BOOL newVal) {
  QV_CONNECTION_TRACE("put_IgnoreHtmlFormat");
  auto lock = LockObject();
  if (HRESULT hr = CheckConnected(IID_IQvConnection); FAILED(hr)) return hr;
  CRemApiContext* context = link_.Context();
  if (!context || !context->userSession) return Error(QvOLE_DBNOTCONNECTED);
  // The value is written into the user session and not kept in the connection, so it needs an open
  // session to go to.
  context->userSession.Get()->IgnoreHtml() = newVal == VARIANT_TRUE ? 1 : 0;
  return S_OK;
}
