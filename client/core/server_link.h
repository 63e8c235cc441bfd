#pragma once
// The server link every object of a connection holds: the transport's
// server interface plus the connection's shared context. Copies share both.
// A server call goes through operator->, which refuses it while no project
// is connected unless the bypass flag is set.
#include "client/core/cbstr.h"
#include "client/core/remote_context.h"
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

 private:
  CComPtr<IQvServerApi4> server_;
  CComPtr<CRemApiContext> context_;
  ULONG linkId_ = 0;
};

// "host@@domain@@project", the host from the server URL: the text after
// the "//", up to its first "/" and then its first ":".
CBstr MakeProjectKey(const CBstr& serverUrl, const CBstr& domain, const CBstr& project);
