#pragma once
// The server link every object of a connection holds: the transport's
// server interface plus the connection's shared context. Copies share both.
// A server call goes through operator->, which refuses it while no project
// is connected unless the bypass flag is set.
#include "client/core/cbstr.h"
#include "client/core/remote_context.h"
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
  // connected) without a user session whose user name is set, unless the
  // bypass flag is set; with E_POINTER without a server interface.
  IQvServerApi4* operator->() const;

  bool bypass = false;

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
  void DownloadRepositoryFiles(const CBstr& request, const CBstr& fileName, CBstr& answer) const;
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

 private:
  // The server interface without the session guard.
  IQvServerApi4* Direct() const;

  CComPtr<IQvServerApi4> server_;
  CComPtr<CRemApiContext> context_;
  ULONG linkId_ = 0;
};

// "host@@domain@@project", the host from the server URL: the text after
// the "//", up to its first "/" and then its first ":".
CBstr MakeProjectKey(const CBstr& serverUrl, const CBstr& domain, const CBstr& project);
