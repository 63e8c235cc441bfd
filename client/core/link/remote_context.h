#pragma once
// The shared state of one connection's session: login information, the
// open project's user session, the kept factories, the project's
// extensions and the connection that opened the session. Every link copied from the connection's link
// refers to the same context; a new session start gives the connection's
// link a new one, so objects made earlier keep seeing their own session.
//
// Counted atomically: background threads may drop the last link.
//
// Entity, factory and list threads read the context without the
// connection's lock, while the connection changes it under that lock. So
// the session, the login information and the project user are kept in
// slots of their own: a reader takes a snapshot (`userSession.Get()`) and
// holds it for as long as it uses it; the connection replaces or drops
// what is in a slot in one step and never changes a published session or
// login information in place.
#include <atomic>
#include <memory>
#include <mutex>

#include "client/core/factories/extension_registry.h"
#include "client/core/factories/factory_cache.h"
#include "client/core/link/login_info.h"
#include "client/core/link/owner_connection.h"
#include "client/core/link/shared_slot.h"
#include "client/core/link/user_session.h"
#include "platform/automation/unknown.h"
#include "platform/locks/ranked.h"

class CRemApiContext final : public IUnknown {
 public:
  static CRemApiContext* Create() { return new CRemApiContext(); }

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG AddRef() override { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() override;

  CSharedSlot<CQvUserSession> userSession;
  CSharedSlot<CLoginInfo> loginInfo;
  CFactoryCache factoryCache;
  // The user name under which the open project's store was counted, so
  // the project can be closed after the login information went.
  CGuardedValue<CBstr> projectUser;
  // Empty, or emptied when the connection went.
  std::shared_ptr<COwnerHandle> owner;

  // The connection while it lives; null otherwise.
  IOwnerConnection* Owner() const { return owner ? owner->Get() : nullptr; }

  // The project's extensions, null until made. Once made the registry
  // stays until the context goes, so a pointer to it is good for as long as
  // the caller holds a link to this context.
  CExtensionRegistry* Extensions() const;
  CExtensionRegistry* MakeExtensions();

  // The project's long-operation mark: set while a long-running server
  // operation of the session runs (an asynchronous query). Runs are
  // counted, so that of two overlapping runs the first to end does not
  // clear the mark the other still holds.
  bool LongOperationRunning() const { return longOperations_.load(std::memory_order_acquire) > 0; }
  void BeginLongOperation() { longOperations_.fetch_add(1, std::memory_order_acq_rel); }
  void EndLongOperation() { longOperations_.fetch_sub(1, std::memory_order_acq_rel); }

 private:
  CRemApiContext() = default;
  ~CRemApiContext();

  std::atomic<ULONG> count_{1};
  std::atomic<LONG> longOperations_{0};
  mutable qv::locks::Mutex extensionsLock_{qv::locks::Rank::kLeaf, "extension registry making"};
  std::unique_ptr<CExtensionRegistry> extensions_;
};

