#pragma once
// The server link every object of a connection holds: the transport's
// server interface plus the connection's shared context. Copies share both.
// A server call goes through operator->, which refuses it while no project
// is connected; the few calls allowed before a project is open take the
// server interface itself (Server()) for that one call.
#include <memory>

#include "client/core/text/cbstr.h"
#include "client/core/factories/extension_registry.h"
#include "client/core/records/frec.h"
#include "client/core/factories/object_type_table.h"
#include "client/core/link/owner_connection.h"
#include "client/core/link/remote_context.h"
#include "client/idl/zeph.h"
#include "platform/automation/types.h"
#include "platform/com/com_ptr.h"
#include "transport/idl/server_api.h"

class CRemApiLinkXPtr {
 public:
  CRemApiLinkXPtr() = default;
  CRemApiLinkXPtr(const CRemApiLinkXPtr& other) = default;
  CRemApiLinkXPtr& operator=(const CRemApiLinkXPtr& other) = default;
  virtual ~CRemApiLinkXPtr() = default;

  // Stores the connection's server interface; the link gets a new serial
  // id, which its copies share.
  void SetServer(IQvServerApi4* server);
  IQvServerApi4* Server() const { return server_.get(); }

  // The guarded access: throws qv::ComError with 0x800403FD (project not
  // connected) without a user session whose user name is set; with
  // E_POINTER without a server interface.
  IQvServerApi4* operator->() const;

  // Replaces the context by a new, empty one (a new session).
  void NewContext();
  CRemApiContext* Context() const { return context_.get(); }

  // Identifies the connection's link for the list caches; 0 while no server
  // interface is stored. Unlike an address it is never reused.
  ULONG LinkId() const { return linkId_; }

  // The server time of the login plus the time since; 0x800403FD without
  // login information.
  HRESULT GetServerTime(DATE* serverTime) const;
  // The names of the site parameters of the login, as a new value list;
  // 0x800403FD without login information.
  HRESULT GetParamNames(IList** names) const;

  // Server operations that must work before a project is open, so they
  // skip the session guard. Each throws qv::ComError with the server's
  // error information when the server fails, and with E_POINTER without a
  // server interface.
  void GetProjectList(const CBstr& domain, CBstr& projects) const;
  void GetDomainList(CBstr& domains) const;
  void ConnectAsAdmin(const CBstr& adminPassword) const;
  void ChangeAdminPassword(const CBstr& newPassword) const;
  void RemoveDatabase(const CBstr& domain, const CBstr& database, const CBstr& adminUser,
                      const CBstr& adminPassword) const;
  void CreateDatabase(const CBstr& domain, LONG databaseType, const CBstr& database, const CBstr& creationParams,
                      const CBstr& adminUser, const CBstr& adminPassword) const;
  void GetQvParam(const CBstr& request, CBstr& answer) const;
  // expectedTotal: the size the download should reach; the owner's
  // progress events count against it while the call runs.
  void DownloadRepositoryFiles(const CBstr& request, const CBstr& fileName, CBstr& answer, LONG expectedTotal) const;
  void UploadRepositoryFiles(const CBstr& request, const CBstr& fileName, CBstr& answer) const;
  void GetQueryResultByStream(const CBstr& request, const CBstr& fileName, CBstr& answer) const;
  void GenericStreamDownloadCall(const CBstr& function, const CBstr& request, const CBstr& fileName,
                                 CBstr& answer) const;
  // As GenericStreamDownloadCall, under the server's longer report timeout.
  void GenericStreamDownloadCallWithAlternativeTimeout(const CBstr& function, const CBstr& request,
                                                       const CBstr& fileName, CBstr& answer) const;
  void Logout() const;
  void GetVisibleDomains(CBstr& answer) const;
  void GetVisibleProjects(const CBstr& domain, CBstr& answer) const;
  void UpdateClientPerformanceData(const CBstr& data, CBstr& answer) const;
  void GetEntitiesFieldIntersection(const CBstr& request, CBstr& answer) const;
  void GetPuidsOfLinkedProjects(const CBstr& request, CBstr& answer) const;

  // ---- Session operations. They run under the connection's lock and use
  // the server interface without the session guard. Failures of checks
  // are returned as HRESULTs with the error information set; a failing
  // server call throws qv::ComError carrying the server's error
  // information, and E_POINTER without a server interface.

  // Gives this link a new, empty context owned by `owner` (links copied
  // earlier keep the old one), then opens the API session. answer: the
  // connection-properties record.
  void QvapiInitEx(const CBstr& clientInfo, CBstr& answer, IOwnerConnection* owner);

  // The three logins (0x800403E9 before QvapiInitEx). On success the login information is replaced and
  // the answer handed back; on failure the previous one stays. An empty
  // user name, token, client id or secret gives E_INVALIDARG ("Empty <...>
  // is not allowed") and sends nothing.
  HRESULT Login(const CBstr& serverUrl, const CBstr& userName, const CBstr& password, CBstr& answer,
                bool retrieveAdditionalInfo);
  HRESULT LoginWithToken(const CBstr& serverUrl, const CBstr& token);
  HRESULT LoginWithApiKey(const CBstr& serverUrl, const CBstr& clientId, const CBstr& secret, CBstr& answer,
                          bool retrieveAdditionalInfo);
  // Adds the version items, sends the login record and checks the
  // server's verdict on the client's version (0x80047535 when it refuses).
  HRESULT SendLogin(CFrec& record, CBstr& answer, const CBstr& serverUrl);

  // Opens a project: counts this connection in the project's shared store
  // and then replaces the user session in one step, so other threads see
  // the old session or the new one, never none. Without reconnect the kept
  // factories go after that, so none bound before the new session stays;
  // a reconnect keeps them and is not counted twice. 0x80047531 before
  // any login; E_INVALIDARG for an empty domain or project.
  HRESULT ConnectProject(const CBstr& domain, const CBstr& project, CFrec& warnings, CBstr& answer, bool reconnect);
  // Closes the project side: counts this connection out of the project's
  // store, drops the kept factories and the extensions. The user session
  // and login information stay for the release operations. Throws
  // 0x800403FD, after the cleanup, when no project was open.
  void DisconnectProject(bool tellServer);
  // Tells the server; any failure is swallowed.
  void DisconnectProjectOnServer() noexcept;
  // Drops the user session and then empties the factory cache, so a
  // factory another thread bound to the session meanwhile is not kept.
  void ReleaseUserSession();
  void ReleaseLoginInfo();
  void ReleaseFactoryCache();

  // ---- Item events of the owner connection. Without an owner the
  // adding event answers VARIANT_TRUE and the others do nothing.
  VARIANT_BOOL NotifyAddingItem(const CBstr& objectType, const VARIANT& object) const;
  void NotifyAddItem(const CBstr& objectType, const VARIANT& object) const;
  void NotifyUpdateItem(const CBstr& objectType, const VARIANT& object) const;

  // ---- Extensions.
  // The project's registry when it is loaded and enabled, else null.
  CExtensionRegistry* GetActiveExtensions() const;
  // The context's registry, made empty when missing; null without context.
  CExtensionRegistry* ExtensionRegistry() const;
  // Makes the context's registry and has the installed loader fill it from
  // the project's enabled extensions. Without a loader the registry stays
  // empty and not loaded (S_FALSE); E_UNEXPECTED without a context.
  HRESULT LoadExtensionRegistry();
  // The service provider handed to extensions, made on first request with
  // a copy of this link and kept by it (copies made later share it).
  HRESULT GetExtensionServiceProvider(IUnknown** provider);
  IUnknown* ExtensionServiceProvider() const { return extensionServices_.get(); }

  // ---- Factories. One object per kept class and per generic entity type
  // within a session, bound to the open project when made. The getters may
  // be called from any thread: every caller gets the one factory kept.
#define QV_KEPT_FACTORY(name, type) HRESULT Get##name(IDispatch** factory);
#include "client/core/factories/kept_factories.def"
#undef QV_KEPT_FACTORY
  // A new favorite-folder factory on every call; nothing kept.
  HRESULT GetFavoriteFolderFactory(IDispatch** factory);
  // The one creation of every factory the link hands out (the kept ones,
  // the favorite factories, the generic factories of extension types): a
  // new object of the class, given the extension type's type code and
  // table when `fieldType` is set, bound through SetProjectData. Keeps
  // nothing. A failure, an exception while binding included, hands out
  // nothing: the factory made is released.
  HRESULT CreateFactory(std::u16string_view factoryClass, const EntityTypeInfo* fieldType, IDispatch** factory);
  // Binds a new factory to the open project (IBaseFactory3's
  // InitializeFactoryEx with this link); 0x800403FD without a project.
  HRESULT SetProjectData(IUnknown* factory);
  // The kept factory of a type number, else the generic factory of its
  // entity type; E_NOTIMPL when neither exists.
  HRESULT GetFactoryByType(LONG typeNumber, IDispatch** factory);
  HRESULT GetFactoryByTypeGuid(REFGUID typeGuid, IDispatch** factory);
  // E_INVALIDARG for a table the object-type table does not know.
  HRESULT GetFactoryByTableName(const CBstr& tableName, IDispatch** factory);
  bool IsKnownTableName(const CBstr& tableName) const;
  // The entity of an id, through the factory's Item.
  HRESULT GetItemByTypeAndId(LONG typeNumber, LONG id, IDispatch** item);
  HRESULT GetItemByTableNameAndId(const CBstr& tableName, LONG id, IDispatch** item);
  // A new subject tree manager over the test-folder factory (without it
  // when that factory cannot be had); 0x800403FD without a project.
  HRESULT GetTreeManager(IDispatch** manager);
  // A new test-set folder tree manager over the test-lab folder factory.
  HRESULT GetTestSetTreeManager(IDispatch** manager);

 private:
  // The kept factory of a class: made, bound and stored on first request.
  HRESULT GetKeptFactory(KeptFactory kind, IDispatch** factory);
  // The part every login shares once its record holds the credentials:
  // asks for the additional information when wanted, sends the record and,
  // when the server takes it, replaces the login information (keeping
  // `password` in it) and hands the server's answer back through `answer`
  // when one is given.
  HRESULT CompleteLogin(CFrec& record, const CBstr& serverUrl, const CBstr& password, bool retrieveAdditionalInfo,
                        CBstr* answer);
  // Replaces the login information by the one the answer describes.
  void ApplyLoginAnswer(const CBstr& serverUrl, const CBstr& password, const CBstr& answer);
  // The open session's part in letting `previous` go.
  void ForgetLoginInfo(const std::shared_ptr<CLoginInfo>& previous);

  // The server interface without the session guard.
  IQvServerApi4* Direct() const;

  CComPtr<IQvServerApi4> server_;
  CComPtr<CRemApiContext> context_;
  CComPtr<IUnknown> extensionServices_;
  ULONG linkId_ = 0;
};

// True while the link's context holds a user session (a project is open).
bool HasUserSession(const CRemApiLinkXPtr& link);
// The link's user session as it is now, null without one. Code off the
// connection's lock holds this snapshot for as long as it reads the
// session; asking the link again may give another session, or none.
std::shared_ptr<CQvUserSession> UserSessionOf(const CRemApiLinkXPtr& link);

// The host of a server URL: the text after the "//", up to its first "/"
// and then its first ":"; the whole text when it has no "/".
CBstr ServerHostOf(const CBstr& serverUrl);
// "host@@domain@@project" with the host of the server URL.
CBstr MakeProjectKey(const CBstr& serverUrl, const CBstr& domain, const CBstr& project);
