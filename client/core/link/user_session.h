#pragma once
// The session of an open project: its key, its local folder name and the
// tables that support text search. Questions about the user go to the
// login information it was made from.
//
// Once published in its context the session is read by any thread and
// changed in place only where that is safe: the token source and the
// dropping of the login information are atomic, and the login information
// it was made from lives as long as the session does.
#include <atomic>
#include <memory>
#include <set>

#include "client/core/text/cbstr.h"
#include "client/core/link/login_info.h"
#include "platform/system/handle.h"
#include "platform/text/case.h"

// Hands out the connection's current authentication token.
class IAuthTokenSource {
 public:
  virtual ~IAuthTokenSource() = default;
  virtual CBstr CurrentToken() = 0;
};

// The local folder name of a project key "host@@domain@@project": the
// CRC-32 as 8 lower-case hex digits, of the key without the domain suffix
// of a dotted host name, so "host.dom@@D@@P" and "host@@D@@P" share it.
CBstr ProjectFolderName(const CBstr& projectKey);

class CQvUserSession final : public ILoginInfo {
 public:
  // The session shares the login information, which therefore outlives
  // it. searchableTables: a sequence of records with "Table".
  CQvUserSession(std::shared_ptr<ILoginInfo> loginInfo, const CBstr& projectSessionId, const CBstr& serverHost, const CBstr& domain,
                 const CBstr& project, const CBstr& dbName, const CBstr& group, const CBstr& reportRole,
                 BYTE searchSupported, const CBstr& searchableTables);

  const CBstr& UserName() override { return Login().UserName(); }
  // The connection's current token when a source is attached.
  const CBstr& Password() override;
  const CBstr& ServerUrl() override { return Login().ServerUrl(); }
  BYTE& PrivilegedFlag() override { return Login().PrivilegedFlag(); }
  BYTE& SecondFlag() override { return Login().SecondFlag(); }
  BYTE& ElevationFlag() override { return Login().ElevationFlag(); }
  const CBstr& LoginSessionId() override { return Login().LoginSessionId(); }
  const CBstr& LoginSessionKey() override { return Login().LoginSessionKey(); }
  const CBstr& EmptyText() override { return Login().EmptyText(); }
  void Reset() override;
  const CBstr& ProjectSessionId() const { return projectSessionId_; }

  void AttachTokenSource(IAuthTokenSource* source) { tokenSource_.store(source); }
  // Null once dropped.
  ILoginInfo* LoginInfo() const { return loginDropped_.load() ? nullptr : loginInfo_.get(); }
  // Forgets the login information (which is going) and keeps the rest,
  // so the project can still be closed; the user reads as empty. The
  // information itself stays alive for readers that still hold it.
  void DropLoginInfo() { loginDropped_.store(true); }

  // The login information's parameter equals "Y" in any case. False when
  // the information is no CLoginInfo or has been dropped.
  bool IsParamYes(const CBstr& name) const;
  bool IsSearchableTable(const CBstr& table) const { return searchable_.count(table) != 0; }

  // A background loader's handle, which the session then owns; waited for
  // at disconnect.
  void SetTask(HANDLE task);
  HANDLE Task() const { return task_; }
  // Closes and forgets the handle, when there is one.
  void CloseEvent();
  ~CQvUserSession() override { CloseEvent(); }
  CQvUserSession(const CQvUserSession&) = delete;
  CQvUserSession& operator=(const CQvUserSession&) = delete;

  const CBstr& ProjectKey() const { return projectKey_; }
  const CBstr& ProjectName() const { return projectName_; }
  const CBstr& ProjectFolder() const { return projectFolder_; }
  const CBstr& DomainName() const { return domain_; }
  const CBstr& DbName() const { return dbName_; }
  const CBstr& Group() const { return group_; }
  const CBstr& ReportRole() const { return reportRole_; }
  const CBstr& ServerHost() const { return serverHost_; }
  BYTE SearchSupported() const { return searchSupported_; }
  BYTE& IgnoreHtml() { return ignoreHtml_; }

  // The version-control view folders read when the project opened: the
  // one common to all users and the user's own, each "" or ending in "\".
  const CBstr& CommonViewFolder() const { return commonViewFolder_; }
  const CBstr& UserViewFolder() const { return userViewFolder_; }
  void SetViewFolders(const CBstr& common, const CBstr& user) {
    commonViewFolder_ = common;
    userViewFolder_ = user;
  }

  // The project's parameters (the connect answer's DATACONST record text),
  // set before the session is published; read by code that runs under the
  // project store's lock and so may not look the store up.
  const CBstr& ProjectConstants() const { return projectConstants_; }
  void SetProjectConstants(const CBstr& constants) { projectConstants_ = constants; }

 private:
  // A dropped login information answers as an empty one rather than crash.
  ILoginInfo& Login();

  struct NoCaseLess {
    bool operator()(const CBstr& a, const CBstr& b) const { return qv::text::CompareNoCase(a.View(), b.View()) < 0; }
  };

  std::atomic<IAuthTokenSource*> tokenSource_{nullptr};
  std::shared_ptr<ILoginInfo> loginInfo_;
  std::atomic<bool> loginDropped_{false};
  CBstr projectSessionId_;
  CBstr projectKey_;
  CBstr projectName_;
  CBstr projectFolder_;
  CBstr domain_;
  CBstr dbName_;
  CBstr group_;
  BYTE ignoreHtml_ = 0;
  CBstr reportRole_;
  CBstr commonViewFolder_;
  CBstr userViewFolder_;
  CBstr projectConstants_;
  CBstr serverHost_;
  BYTE searchSupported_;
  std::set<CBstr, NoCaseLess> searchable_;
  CBstr token_;
  CLoginInfo dropped_;
  HANDLE task_ = nullptr;
};
