#pragma once
// The shared state of one connection's session: login information and the
// open project's user session. Every link copied from the connection's link
// refers to the same context; a new session start gives the connection's
// link a new one, so objects made earlier keep seeing their own session.
//
// Counted atomically: background threads may drop the last link.
#include <atomic>
#include <memory>

#include "client/core/login_info.h"
#include "client/core/user_session.h"
#include "platform/automation/unknown.h"

class CRemApiContext final : public IUnknown {
 public:
  static CRemApiContext* Create() { return new CRemApiContext(); }

  HRESULT QueryInterface(REFIID riid, void** ppvObject) override;
  ULONG AddRef() override { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() override;

  std::unique_ptr<CQvUserSession> userSession;
  std::unique_ptr<CLoginInfo> loginInfo;

 private:
  CRemApiContext() = default;
  ~CRemApiContext();

  std::atomic<ULONG> count_{1};
};
