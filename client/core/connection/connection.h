#pragma once
// CQvConnection: the root object of the object model. A client binds it to
// a server, logs in, opens a project and asks it for factories; every other
// object reaches the server through a copy of its server link.
//
// Lock: one re-entrant object lock (the object root's) held for the whole
// of each public member that reads or changes state, so a member may call
// another member of the same object. The exceptions are listed in
// docs/architecture.md (the progress relay, the item events, members that
// only forward to another member). Event sinks of the connection events
// run while the raising member holds it. The progress relay has a lock of
// its own (progressLock_) and never takes the object lock, because the
// transport reports progress on the caller's thread while a member that
// holds the object lock waits for the server; cutting the relay under the
// object lock never waits for a report under way (progress_relay.h).
//
// The members are split over several files by area: state and binding
// (connection.cpp, connection_binding.cpp, connection_events.cpp), the
// progress relay (connection_progress.cpp), factory getters
// (connection_factories.cpp), login and project roads
// (connection_login.cpp), helper objects and name lists
// (connection_helpers.cpp), mail and purge (connection_mail.cpp), cookies
// and tokens (connection_cookie.cpp), and the remaining services
// (connection_services.cpp).
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <span>

#include "client/core/text/cbstr.h"
#include "platform/locks/ranked.h"
#include "client/core/records/frec.h"
#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/core/connection/progress_event.h"
#include "client/core/connection/progress_relay.h"
#include "client/core/link/owner_connection.h"
#include "client/core/permissions/action_permission_owner.h"
#include "client/core/values/ref_ptr.h"
#include "client/core/link/server_link.h"
#include "client/core/settings/settings_caches.h"
#include "client/idl/connection.h"
#include "client/idl/helpers.h"
#include "client/idl/zeph.h"
#include "platform/com/connection_point.h"
#include "platform/com/dispatch_impl.h"
#include "platform/com/object.h"
#include "platform/errors/errorinfo.h"
#include "transport/idl/callbacks.h"

namespace qv {
class ComError;
}
class CProjectData;

// The outside performance monitor a client may hand in; it has no entry in
// the type library.
struct IPerformanceMonitor : IUnknown {
  static constexpr IID kIid = qv::GuidFrom("3435D9D0-7347-4852-AA91-0835DB496990");
  virtual HRESULT SetServerUrl(BSTR url) = 0;
  virtual HRESULT AttachConnection(VARIANT connection) = 0;
  virtual HRESULT DetachConnection(VARIANT connection) = 0;
  virtual HRESULT ApplyClientConfiguration(BSTR configuration) = 0;
  virtual HRESULT SetServerCurrentTime(LONGLONG time) = 0;

 protected:
  ~IPerformanceMonitor() = default;
};

// The trace record a member of the connection opens on entry.
#define QV_CONNECTION_TRACE(name) \
  CLogRecord qvConnectionTrace("CQvConnection::" name, true, true, true, this, g_pLogMQ)

class CQvConnection : public CComObjectRootEx<CComMultiThreadModel>,
                      public CComCoClass<CQvConnection, &CLSID_QvConnection>,
                      public IDispatchImpl<IQvConnection13>,
                      public IQvProgressNotify,
                      public IRequestReporter,
                      public _IPerformanceMonitorHelper,
                      public IQvConnection_CreateMap,
                      public qv::com::ConnectionPointContainer,
                      public IUnitTestSupport,
                      public IDispatchImpl<ISelfServicePasswordReset>,
                      public _ISupportClearDataCache,
                      public IQvConnection_Internal,
                      public _IDateConverter2,
                      public IDispatchImpl<IQvConnection_SendMailWithCC>,
                      public ISupportErrorInfo,
                      public IOwnerConnection {
 public:
  // The object lock (qv_lock_) ranks as the connection's.
  static constexpr qv::locks::Rank kObjectLockRank = qv::locks::Rank::kConnection;
  static constexpr const char* kObjectLockName = "connection";
  static constexpr bool kAggregatable = false;

  QV_INTERFACE_MAP_BEGIN(CQvConnection)
    QV_INTERFACE(IQvConnection13)
    QV_INTERFACE_AS(IDispatch, IQvConnection13)
    QV_INTERFACE_AS(IQvConnection12, IQvConnection13)
    QV_INTERFACE_AS(IQvConnection11, IQvConnection13)
    QV_INTERFACE_AS(IQvConnection10, IQvConnection13)
    QV_INTERFACE_AS(IQvConnection9, IQvConnection13)
    QV_INTERFACE_AS(IQvConnection8, IQvConnection13)
    QV_INTERFACE_AS(IQvConnection7, IQvConnection13)
    QV_INTERFACE_AS(IQvConnection6, IQvConnection13)
    QV_INTERFACE_AS(IQvConnection5, IQvConnection13)
    QV_INTERFACE_AS(IQvConnection4, IQvConnection13)
    QV_INTERFACE_AS(IQvConnection3, IQvConnection13)
    QV_INTERFACE_AS(IQvConnection2, IQvConnection13)
    QV_INTERFACE_AS(IQvConnection, IQvConnection13)
    QV_INTERFACE(ISupportErrorInfo)
    QV_INTERFACE(IQvProgressNotify)
    QV_INTERFACE(IRequestReporter)
    QV_INTERFACE(_IPerformanceMonitorHelper)
    QV_INTERFACE(IQvConnection_CreateMap)
    QV_INTERFACE(IConnectionPointContainer)
    QV_INTERFACE(IUnitTestSupport)
    QV_INTERFACE(ISelfServicePasswordReset)
    QV_INTERFACE(_ISupportClearDataCache)
    QV_INTERFACE(IQvConnection_Internal)
    QV_INTERFACE(_IDateConverter2)
    QV_INTERFACE_AS(_IDateConverter, _IDateConverter2)
    QV_INTERFACE(IQvConnection_SendMailWithCC)
  QV_INTERFACE_MAP_END()

  CQvConnection();
  ~CQvConnection();
  HRESULT FinalConstruct();
  void FinalRelease();

  // ---- state and binding (connection.cpp, connection_binding.cpp) --------
  HRESULT InitConnectionEx(BSTR ServerName) override;
  HRESULT InitConnection(BSTR ServerName, BSTR DomainName, BSTR DomainPassword) override;
  HRESULT ReleaseConnection() override;
  HRESULT RefreshConnectionState() override;
  HRESULT get_Connected(VARIANT_BOOL* pVal) override;
  HRESULT get_ProjectConnected(VARIANT_BOOL* pVal) override;
  HRESULT get_LoggedIn(VARIANT_BOOL* pVal) override;
  HRESULT get_ServerName(BSTR* pVal) override;
  HRESULT get_ServerURL(BSTR* pVal) override;
  HRESULT get_ServerAddress(BSTR* pVal) override;
  HRESULT get_DomainName(BSTR* pVal) override;
  HRESULT get_ProjectName(BSTR* pVal) override;
  HRESULT get_UserName(BSTR* pVal) override;
  HRESULT get_DBName(BSTR* pVal) override;
  HRESULT get_DBType(BSTR* pVal) override;
  HRESULT get_TestRepository(BSTR* pVal) override;
  HRESULT get_CheckoutRepository(BSTR* pVal) override;
  HRESULT get_ViewsRepository(BSTR* pVal) override;
  HRESULT get_VcsDbRepository(BSTR* pVal) override;
  HRESULT get_DirectoryPath(LONG DirectoryType, BSTR* pVal) override;
  HRESULT get_ProjectProperties(IDispatch** pVal) override;
  HRESULT get_ReportRole(BSTR* pVal) override;
  HRESULT get_ServerTime(DATE* pVal) override;
  HRESULT get_IsSearchSupported(VARIANT_BOOL* pVal) override;
  HRESULT get_LoginMetadata(BSTR* pVal) override;
  HRESULT get_Brand(BSTR* pVal) override;
  HRESULT get_BrandDisplayName(BSTR* pVal) override;
  HRESULT get_AllowReconnect(VARIANT_BOOL* pVal) override;
  HRESULT put_AllowReconnect(VARIANT_BOOL newVal) override;
  HRESULT get_UsingProgress(VARIANT_BOOL* pVal) override;
  HRESULT put_UsingProgress(VARIANT_BOOL newVal) override;
  HRESULT get_IgnoreHtmlFormat(VARIANT_BOOL* pVal) override;
  HRESULT put_IgnoreHtmlFormat(VARIANT_BOOL newVal) override;
  // IUnitTestSupport
  HRESULT UnitTestEnviromentOption(LONG Option) override;
  HRESULT UnitTestProfile(BSTR FilePath) override;
  // ISupportErrorInfo
  HRESULT InterfaceSupportsErrorInfo(REFIID riid) override;

  // ---- progress relay (connection_progress.cpp) ----------------------------
  // IQvProgressNotify
  HRESULT OnProgress(LONG Current, LONG Total, BSTR Message) override;
  HRESULT OnDataAvailable(ULONG ErrorCode) override;
  HRESULT OnServerProgress(LONG Time, BSTR Message) override;
  HRESULT OnMessage(BSTR Message) override;
  // IRequestReporter
  HRESULT OnSendingRequestToServer(LONG LoginSessionId, LONG ProjectSessionId, BSTR RequestId,
                                   BSTR RequestType) override;
  HRESULT OnReceivedResponseFromServer(LONG LoginSessionId, LONG ProjectSessionId, BSTR RequestId,
                                       BSTR RequestType) override;
  HRESULT UpdateRequestPerformanceInfo(BSTR RequestId, BSTR PerformanceInfo) override;

  // ---- login, project connect and disconnect (connection_login.cpp) -------
  HRESULT Login(BSTR UserName, BSTR Password) override;
  HRESULT LoginEx(BSTR UserName, BSTR Password, IList** ProjectList) override;
  HRESULT LoginWithAuthenticationToken(BSTR Token) override;
  HRESULT CreateSession() override;
  HRESULT CreateSessionEx(IList** ProjectList) override;
  HRESULT InitConnectionWithApiKey(BSTR ServerName, BSTR ApiKey, BSTR ApiKeySecret) override;
  HRESULT InitConnectionWithApiKeyEx(BSTR ServerName, BSTR ApiKey, BSTR ApiKeySecret, IList** ProjectList) override;
  HRESULT Connect(BSTR DomainName, BSTR ProjectName) override;
  HRESULT ConnectProject(BSTR ProjectName, BSTR UserName, BSTR Password) override;
  HRESULT ConnectProjectEx(BSTR DomainName, BSTR ProjectName, BSTR UserName, BSTR Password) override;
  HRESULT Disconnect() override;
  HRESULT DisconnectProject() override;
  HRESULT Logout() override;
  HRESULT Reconnect(BSTR Password) override;
  HRESULT DisconnectLocally() override;
  HRESULT get_Password(BSTR* pVal) override;
  HRESULT get_KeepConnection(VARIANT_BOOL* pVal) override;
  HRESULT put_KeepConnection(VARIANT_BOOL newVal) override;
  HRESULT get_ConnectedProjectDescriptor(IDispatch** pVal) override;
  HRESULT GetAllVisibleProjectDescriptors(IList** ProjectList) override;

  // ---- factory getters (connection_factories.cpp) ---------------------------
#define QV_CONNECTION_FACTORY(Name) HRESULT get_##Name(IDispatch** pVal) override;
#include "client/core/connection/connection_factories.def"
#undef QV_CONNECTION_FACTORY
  HRESULT get_ExtensionFactory(BSTR EntityTypeId, IDispatch** pVal) override;
  HRESULT get_RootsAnalysisItemFolderFactory(IDispatch** pVal) override;
  HRESULT get_RootsAnalysisItemFactory(IDispatch** pVal) override;
  HRESULT get_RootsDashboardFolderFactory(IDispatch** pVal) override;
  HRESULT get_RootsDashboardPageFactory(IDispatch** pVal) override;
  HRESULT GetFavoriteFolderFactory(VARIANT_BOOL IsPublic, BSTR ModuleName, IDispatch** Factory) override;
  HRESULT GetFavoriteFactory(VARIANT_BOOL IsPublic, BSTR ModuleName, IDispatch** Factory) override;
  HRESULT GetRootsFavoriteFolderFactory(VARIANT_BOOL IsPublic, BSTR ModuleName, IDispatch** Factory) override;
  HRESULT GetRootsFavoriteFactory(VARIANT_BOOL IsPublic, BSTR ModuleName, IDispatch** Factory) override;
  HRESULT GetCommonFavoriteFolderFactory(IDispatch** Factory) override;
  HRESULT GetCommonFavoriteFactory(IDispatch** Factory) override;

  // ---- helper objects, name lists and versions (connection_helpers.cpp) ---
  HRESULT get_Command(IDispatch** pVal) override;
  HRESULT get_ActionPermission(IDispatch** pVal) override;
  HRESULT get_DBManager(IDispatch** pVal) override;
  HRESULT get_TreeManager(IDispatch** pVal) override;
  HRESULT get_TestSetTreeManager(IDispatch** pVal) override;
  HRESULT get_Customization(IDispatch** pVal) override;
  HRESULT get_Fields(BSTR DataType, IList** pVal) override;
  HRESULT get_CommonSettings(IDispatch** pVal) override;
  HRESULT get_UserSettings(IDispatch** pVal) override;
  HRESULT get_MailConditions(IDispatch** pVal) override;
  HRESULT get_Rules(IDispatch** pVal) override;
  HRESULT get_AlertManager(IDispatch** pVal) override;
  HRESULT get_Analysis(IDispatch** pVal) override;
  HRESULT get_ExtendedStorage(IDispatch** pVal) override;
  HRESULT get_TextParam(IDispatch** pVal) override;
  HRESULT get_GraphBuilder(IDispatch** pVal) override;
  HRESULT get_CrossProjectAPI(IDispatch** pVal) override;
  HRESULT get_ExcelReportManager(IDispatch** pVal) override;
  HRESULT get_ProductInfo(IDispatch** pVal) override;
  HRESULT get_VCS(IDispatch** pVal) override;
  HRESULT get_QvSettings(IDispatch** pVal) override;
  HRESULT get_ExtensionsManager(IDispatch** pVal) override;
  HRESULT get_ProjectsListEx(BSTR DomainName, IList** pVal) override;
  HRESULT get_ProjectsList(IList** pVal) override;
  HRESULT get_DomainsList(IList** pVal) override;
  HRESULT get_VisibleDomains(IList** pVal) override;
  HRESULT get_VisibleProjects(BSTR DomainName, IList** pVal) override;
  HRESULT get_UsersList(IList** pVal) override;
  HRESULT get_UserGroupsList(IList** pVal) override;
  HRESULT get_QvParams(BSTR Request, BSTR* pVal) override;
  HRESULT GetQvParamsNames(IList** Names) override;
  HRESULT get_ModuleVisible(LONG ModuleId, VARIANT_BOOL* pVal) override;
  HRESULT get_VMRepository(BSTR* pVal) override;
  HRESULT GetQvVersion(LONG* MajorVersion, LONG* BuildNumber) override;
  HRESULT GetQvVersionEx(BSTR* MajorVersion, BSTR* MinorVersion, BSTR* SubVersion, BSTR* BuildNumber) override;
  // IQvConnection_CreateMap
  HRESULT CreateBSTRMap(IDispatch** Map) override;
  HRESULT ImportConnectionSettings2(IConnectionSettings* Settings, BSTR LockKey) override;
  HRESULT SetConnectionSettingsLockKey(BSTR LockKey) override;

  // ---- mail, password change, purge, follow-ups (connection_mail.cpp) ----
  HRESULT SendMail(BSTR SendTo, BSTR SendFrom, BSTR Subject, BSTR Message, VARIANT Attachments,
                   BSTR Format) override;
  HRESULT SendMailEx(BSTR SendTo, BSTR SendFrom, BSTR Subject, BSTR Message, LONG Option, VARIANT Attachments,
                     BSTR Format) override;
  HRESULT SendFramedMail(BSTR SendTo, BSTR SendFrom, BSTR Subject, BSTR Message, VARIANT Attachments) override;
  HRESULT SendFramedMailEx(BSTR SendTo, BSTR SendFrom, BSTR Subject, BSTR Message, LONG Option,
                           VARIANT Attachments) override;
  HRESULT ChangePassword(BSTR OldPassword, BSTR NewPassword) override;
  HRESULT PurgeRuns(BSTR TestSetFilter, LONG KeepLast, VARIANT DateUnit, LONG UnitCount,
                    VARIANT_BOOL StepsOnly) override;
  HRESULT PurgeRuns2(BSTR TestSetFilter, BSTR RunFilter, LONG KeepLast, VARIANT DateUnit, LONG UnitCount,
                     VARIANT_BOOL StepsOnly) override;
  HRESULT SynchronizeFollowUps(BSTR Password) override;
  HRESULT ConnectToVCSAs(BSTR UserName, BSTR Password, BSTR CopyDesignSteps) override;
  // IQvConnection_SendMailWithCC
  HRESULT SendMailWithCC(BSTR SendTo, BSTR SendCc, BSTR SendFrom, BSTR Subject, BSTR Message,
                         VARIANT Attachments, BSTR Format) override;

  // ---- cookies, tokens and password reset (connection_cookie.cpp) --------
  HRESULT InitConnectionWithCookies(BSTR ServerName, BSTR Cookies) override;
  HRESULT InitConnectionWithCookiesEx(BSTR ServerName, BSTR Cookies, IList** ProjectList) override;
  HRESULT get_ApplicativeSessionCookie(BSTR* pVal) override;
  HRESULT get_AuthenticationToken(BSTR* pVal) override;
  HRESULT get_SessionToken(BSTR* pVal) override;
  HRESULT get_LDAPToken(BSTR* pVal) override;
  HRESULT GetApprovalId(BSTR StartTime, BSTR* ApprovalId) override;
  HRESULT GetAuthenticationToken(BSTR ApprovalId, BSTR* Token) override;
  HRESULT get_LoginSessionId(LONG* pVal) override;
  HRESULT get_ProjectSessionId(LONG* pVal) override;
  HRESULT get_ExternalAuthenticationEnabled(VARIANT_BOOL* pVal) override;
  // ISelfServicePasswordReset
  HRESULT SSPRSendMail(BSTR UserName) override;
  HRESULT SSPRChangePassword(BSTR Password, BSTR Cipher, BSTR UserName) override;
  HRESULT IsSSPREnabled(VARIANT_BOOL* Enabled) override;
  // IQvConnection_Internal (with GenericOneParamCall below)
  HRESULT IsLocalPasswordChangable(SHORT* Changable) override;
  HRESULT IsSingleSignOutEnabled(SHORT* Enabled) override;
  // The token the user session asks for when the site authenticates
  // outside the server.
  HRESULT get_OrvalisAuthenticationToken(BSTR* pVal);

  // ---- generic calls, extensions, transport settings (connection_services.cpp)
  HRESULT GenericOneParamCall(BSTR RequestName, BSTR Input, BSTR* Output) override;
  HRESULT GenericOneParamStreamDownloadCall(BSTR RequestName, BSTR Input, BSTR FilePath, BSTR* Output) override;
  HRESULT GetLinkedProjects(BSTR DomainName, BSTR ProjectName, BSTR LinkType, IList** Projects) override;
  HRESULT GetExtensions(LONG Mode, IList** Extensions) override;
  HRESULT GetServerSetting(BSTR SettingName, BSTR* Value) override;
  HRESULT get_IsServerCompatible(VARIANT_BOOL* pVal) override;
  HRESULT InitAndCheckServerCompatibility(BSTR ServerName, VARIANT_BOOL* IsCompatible) override;
  HRESULT SetServerCredentials(BSTR UserName, BSTR Password) override;
  HRESULT SetProxyCredentials(BSTR ProxyHost, LONG Port, BSTR UserName, BSTR Password) override;
  HRESULT ApplyClientCert(VARIANT Certificate) override;
  HRESULT SetExecutionMode(LONG Mode) override;
  HRESULT ApplyCookie(BSTR Cookie) override;
  HRESULT SetBasicAuthHeaderMode(LONG Mode) override;
  HRESULT ImportConnectionSettings(IConnectionSettings* Settings) override;
  HRESULT UseInstanceCache() override;
  HRESULT get_AsyncMailEnabled(VARIANT_BOOL* pVal) override;
  HRESULT put_AsyncMailEnabled(VARIANT_BOOL newVal) override;
  HRESULT get_ReportManager(IDispatch** pVal) override;
  HRESULT get_BusinessViewsExcelReportManager(IDispatch** pVal) override;
  HRESULT get_PolicyStatus(IDispatch** pVal) override;
  HRESULT get_TemplateManager(IDispatch** pVal) override;
  HRESULT get_ServiceFactory(IDispatch** pVal) override;
  HRESULT get_ServiceFolderFactory(IDispatch** pVal) override;
  HRESULT get_ServiceGroupFactory(IDispatch** pVal) override;
  HRESULT get_ServiceChangeFactory(IDispatch** pVal) override;
  HRESULT get_ApplicationEntityTreeManager(IDispatch** pVal) override;
  HRESULT get_ChangeEntityTreeManager(IDispatch** pVal) override;
  // _IPerformanceMonitorHelper
  HRESULT SetPerformanceMonitor(IUnknown* Monitor) override;
  HRESULT UpdateClientPerformanceData(BSTR RequestData, BSTR* Response) override;
  // _ISupportClearDataCache
  HRESULT ClearDataCache(BSTR TableName) override;
  // _IDateConverter, _IDateConverter2
  HRESULT ConvertVisualToLogicalDate(BSTR FieldName, BSTR VisualDate, BSTR* LogicalDate) override;
  HRESULT ConvertLogicalToVisualDate(BSTR FieldName, BSTR LogicalDate, BSTR* VisualDate) override;
  HRESULT ConvertVisualToLogicalDateType(LONG FieldType, VARIANT_BOOL SkipEquality, BSTR VisualDate,
                                         BSTR* LogicalDate) override;
  HRESULT ConvertLogicalToVisualDateType(LONG FieldType, VARIANT_BOOL SkipEquality, BSTR LogicalDate,
                                         BSTR* VisualDate) override;

  // ---- login roads and name lists (connection_login*.cpp, connection_helpers*.cpp)
  // Steps 3 to 7 of the logins: the API-key road for API-key user names,
  // then the password road; the plain login re-applies KeepConnection.
  HRESULT PasswordLogin(const CBstr& userName, const CBstr& password, CBstr& answer, bool additionalInfo);
  HRESULT FinishLoginEx(HRESULT loginResult, const CBstr& answer, IList** projectList);
  // flushAndTell: write the user's settings and tell the server.
  HRESULT DoDisconnect(bool flushAndTell);
  HRESULT BuildConnectedDescriptor(const CBstr& text);
  HRESULT BuildProjectList(const CBstr& text, IList** projectList);
  void ApplyPerformanceMonitorConfiguration(const CBstr& configuration);
  bool UserMayReadPassword();
  HRESULT LoginFailure(const qv::ComError& error);
  HRESULT NameListFailure(const qv::ComError& error);
  // The kept product information, made on first use.
  HRESULT KeptProductInfo(CComPtr<IProductInfo2>& info);
  HRESULT QvVersionNumbers(LONG* major, LONG* minor, LONG* sub, LONG* build);
  // The open project's shared store; 1021 without an open project.
  HRESULT OpenProjectData(RefPtr<CProjectData>& data);
  HRESULT LoadCustomization();
  // The open project's customization, for the objects the connection
  // hands out.
  HRESULT CustomizationService(std::shared_ptr<ICustomizationService>& customization);
  // The user of the open project is in group 0.
  bool InGroupZero();
  // The user of the open project is in one of the groups a ";"-separated
  // list names.
  bool UserInNamedGroup(const CBstr& groupNames);

  // ---- internal operations of the object's areas -------------------------
  // "http://Host/x" -> "http://host/x/wcomsrv.dll"; other text only lower
  // case; empty text -> the computer name.
  static CBstr NormalizeServerUrl(const CBstr& text);

  // Fires a connection event on every sink of _DIZephEvents in the order
  // of advising. For an event a sink may veto, the result says whether all
  // let it pass (the round stops at the first veto).
  bool FireVetoableEvent(DISPID id, std::span<VARIANT> args = {});
  void FireEvent(DISPID id, std::span<VARIANT> args = {});

  // The server link of the connection; objects it hands out take a copy.
  CRemApiLinkXPtr& Link() { return link_; }
  // The transport settings pushed into every server link the connection
  // creates.
  IConnectionSettingsInternal* ConnectionSettings() const { return settings_.get(); }

  // ---- what the server link asks of the connection that opened it ----
  HRESULT GetProductVersion(LONG* major, LONG* minor, LONG* sub, LONG* build) override;
  VARIANT_BOOL FireOnAddingItem(const CBstr& objectType, const VARIANT& object) override;
  void FireOnAddItem(const CBstr& objectType, const VARIANT& object) override;
  void FireOnUpdateItem(const CBstr& objectType, const VARIANT& object) override;
  // The stored total that replaces the transport's in the progress
  // percentage while the server link transfers a file; 0 otherwise.
  void SetProgressTotal(LONG total) override;
  // The last percentage, also while the events are suppressed.
  LONG ProgressValue() override;
  HRESULT GetConnectionObject(IDispatch** connection) override;

  // The OnProgress event to the progress sinks: the report as a percentage
  // of 100, unless the relay is suppressed.
  void RaiseProgress(LONG current, LONG total, BSTR message);
  // Queues an event of the relay under the held progress lock and, unless
  // another thread is delivering, delivers the queue in order, letting the
  // lock go while each event reaches its sinks.
  void QueueProgressEvent(CProgressEvent event, std::unique_lock<qv::locks::RecursiveMutex>& lock);
  void DeliverProgressEvent(const CProgressEvent& event);
  // A client would hear the progress of a call while it runs: progress is
  // on and a sink is advised on the progress events. Without one, the
  // link need not report a call until its end.
  bool ProgressClientsListen() const;

 protected:
  // The object lock for the rest of the scope.
  std::unique_lock<qv::locks::RecursiveMutex> LockObject() { return std::unique_lock(qv_lock_); }
  // The errors of the connection's state checks: 1600 while not bound,
  // 1001 while bound without an open API session; S_OK otherwise.
  HRESULT CheckConnected(REFIID iid);
  // CheckConnected's errors, then QvOLE_DBNOTCONNECTED while no project is
  // open (the link has no user session).
  HRESULT CheckProjectOpen(REFIID iid);
  // The error result of a member of this object (product code with the
  // code's message, or with a message of the table).
  HRESULT Error(LONG code, REFIID iid = IID_IQvConnection);
  HRESULT ErrorMessage(LONG code, UINT messageId, REFIID iid = IID_IQvConnection);
  HRESULT ErrorText(LONG code, const OLECHAR* text, REFIID iid = IID_IQvConnection);

  // State and binding.
  HRESULT BindServerLink(const CBstr& serverName);
  HRESULT CreateServerLink(const CBstr& url, CComPtr<IQvServerApi4>& server);
  HRESULT PushConnectionSettings(IQvServerApi4* server);
  HRESULT AdviseProgressSink();
  void UnadviseProgressSink();
  void ParseConnectionProperties(const CBstr& answer);
  void StoreServerSettings(const CFrec& record);
  HRESULT ReleaseServerSession(bool withEvents);
  // Lets go locally of what the server no longer holds, without telling it.
  void DropLocalSession(bool projectGone, bool loggedIn, bool projectConnected);
  CComPtr<IDispatch> SelfDispatch();

  // Cookies, tokens and mail (connection_cookie.cpp, connection_mail.cpp).
  class CookieRoadSteps;
  HRESULT InitAndLogin(BSTR ServerName, BSTR Cookies, bool withList, IList** ProjectList);
  // A token or approval request through the server's generic call.
  HRESULT TokenRequest(const OLECHAR* function, const CBstr& request, BSTR* out, REFIID iid);
  // S_OK when the site authenticates its users itself, S_FALSE when it
  // uses an outside authentication, E_FAIL without an open project.
  HRESULT UsesOwnAuthentication();
  HRESULT MailRecord(const CBstr& to, const CBstr& cc, BSTR from, const CBstr& subject, const CBstr& message,
                     LONG option, const VARIANT& attachments, CFrec& record, REFIID iid);
  HRESULT SendMailRecord(CFrec& record, REFIID iid);
  HRESULT SendFormattedMail(const CBstr& to, const CBstr& cc, BSTR from, const CBstr& subject, const CBstr& message,
                            LONG option, const VARIANT& attachments, const CBstr& format, REFIID iid);
  // The customization's part of a password change.
  HRESULT StoreNewPassword(const CBstr& userName, const CBstr& newPassword);
  // Services (connection_services.cpp): the kept policy status or template
  // manager, an entity tree manager of a folder-tree kind, and the filter
  // behind the date conversions.
  HRESULT KeptProjectObject(CComPtr<IDispatch>& kept, std::u16string_view objectClass, IDispatch** pVal);
  HRESULT EntityTreeManager(LONG kind, std::u16string_view managerClass, IDispatch** pVal);
  HRESULT DateConverter(_IDateConverter2** converter);

  // ---- state -----------------------------------------------------------------
  CRemApiLinkXPtr link_;
  VARIANT_BOOL connected_ = VARIANT_FALSE;
  VARIANT_BOOL sessionOpen_ = VARIANT_FALSE;
  VARIANT_BOOL allowReconnect_ = VARIANT_TRUE;
  VARIANT_BOOL keepConnection_ = VARIANT_FALSE;
  CBstr serverUrl_;
  CBstr domainName_;

  // What the server announced when the session was opened.
  VARIANT_BOOL forceLoginSslMode_ = VARIANT_FALSE;
  LONG loginSslPort_ = 433;
  VARIANT_BOOL ssprEnabled_ = VARIANT_FALSE;
  bool localUserPasswordChangeEnabled_ = false;
  VARIANT_BOOL disablePasswordEncryption_ = VARIANT_FALSE;
  CBstr loginMetadata_;
  CBstr brand_;
  CBstr brandDisplayName_;
  CBstr serverAddress_;
  VARIANT_BOOL asyncMailEnabled_ = VARIANT_FALSE;
  VARIANT_BOOL externalAuthMode_ = VARIANT_FALSE;
  VARIANT_BOOL versionCompatible_ = VARIANT_FALSE;
  // True unless the server accepts API keys only.
  VARIANT_BOOL passwordLoginAllowed_ = VARIANT_FALSE;
  // The raw texts of the announced settings, by name.
  std::map<std::u16string, std::u16string> serverSettings_;

  // Kept per open project.
  CBstr extensionsAll_;
  CBstr extensionsEnabled_;
  bool singleSignOut_ = false;
  CComPtr<IDispatch> connectedProject_;
  CComPtr<IDispatch> policyStatus_;
  CComPtr<IDispatch> templateManager_;

  // Set once a session was opened from single-sign-on cookies.
  bool cookieInitialized_ = false;

  CComPtr<IConnectionSettingsInternal> settings_;
  CComPtr<IPerformanceMonitor> performanceMonitor_;
  // The kept product-information object, made on first use.
  CComPtr<IDispatch> productInfo_;
  // The user session's token source while the site authenticates outside
  // the server.
  std::shared_ptr<IAuthTokenSource> tokenSource_;
  // The project's settings categories, public and the user's own.
  CSettingsCaches settingsCaches_;
  // What the action-permission objects ask of the connection.
  std::shared_ptr<IActionPermissionOwner> actionPermissionFace_;

  LONG unitTestNumber_ = -1;
  CBstr unitTestFilePath_;

  // The server link's progress connection point while advised, and the
  // relay advised on it.
  CComPtr<IConnectionPoint> progressPoint_;
  DWORD progressCookie_ = 0;
  CComPtr<CProgressRelay> progressRelay_;
  // What every relay of this connection passes its calls through; closed
  // when the connection goes.
  const std::shared_ptr<CProgressGate> progressGate_ = std::make_shared<CProgressGate>(
      static_cast<IQvProgressNotify*>(this), [this] { return ProgressClientsListen(); });

  // Progress relay. The lock guards the state below and the queue of
  // events on their way to the sinks; it is never held while a sink runs.
  qv::locks::RecursiveMutex progressLock_{qv::locks::Rank::kProgress, "connection progress"};
  std::deque<CProgressEvent> progressQueue_;
  // A thread is delivering the queue; the others only add to it.
  bool progressDelivering_ = false;
  bool suppressProgress_ = false;
  LONG progressTotal_ = 0;
  LONG lastPercentage_ = 0;

  qv::com::ConnectionPoint progressEvents_{this, DIID__DIProgressEvents};
  qv::com::ConnectionPoint zephEvents_{this, DIID__DIZephEvents};
  qv::com::ConnectionPoint reporterEvents_{this, DIID__DIRequestReporterEvents};
};

// The module-wide progress switch shared by every connection (client ini
// key ShowProgress).
bool UsingProgress();
void SetUsingProgress(bool on);

// The module-wide performance monitor, set by any connection.
CComPtr<IPerformanceMonitor>& ModulePerformanceMonitor();
