#pragma once
// The shared state of one connection's session: login information, the
// open project's user session, the kept factories, the project's
// extensions and the connection that opened the session. Every link copied from the connection's link
// refers to the same context; a new session start gives the connection's
// link a new one, so objects made earlier keep seeing their own session.
//
// Counted atomically: background threads may drop the last link.
#include <atomic>
#include <memory>

#include "client/core/factories/extension_registry.h"
#include "client/core/factories/factory_cache.h"
#include "client/core/link/login_info.h"
#include "client/core/link/owner_connection.h"
#include "client/core/link/user_session.h"
#include "platform/automation/unknown.h"

class CRemApiContext final : public IUnknown {
 public:
  static CRemApiContext* Create() { return new CRemApiContext(); }

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG AddRef() override { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() override;

  std::unique_ptr<CExtensionRegistry> extensions;
  std::unique_ptr<CQvUserSession> userSession;
  std::unique_ptr<CLoginInfo> loginInfo;
  CFactoryCache factoryCache;
  // The user name under which the open project's store was counted, so
  // the project can be closed after the login information went.
  CBstr projectUser;
  // Empty, or emptied when the connection went.
  std::shared_ptr<COwnerHandle> owner;

  // The connection while it lives; null otherwise.
  IOwnerConnection* Owner() const { return owner ? owner->Get() : nullptr; }

 private:
  CRemApiContext() = default;
  ~CRemApiContext();

  std::atomic<ULONG> count_{1};
};
