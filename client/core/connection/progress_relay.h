#pragma once
// The sink the connection advises on its server link's progress point.
// The link holds its sinks; were the connection itself the sink, the link
// would keep the connection alive and the connection the link, and neither
// would ever go. The relay is counted on its own and passes each call on
// to the connection while the connection is there.
#include <atomic>
#include <mutex>

#include "transport/idl/callbacks.h"

class CProgressRelay final : public IQvProgressNotify {
 public:
  // A new relay with one reference for the caller.
  explicit CProgressRelay(IQvProgressNotify* target) : target_(target) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() override;

  HRESULT OnProgress(LONG Current, LONG Total, BSTR Message) override;
  HRESULT OnDataAvailable(ULONG ErrorCode) override;
  HRESULT OnServerProgress(LONG Time, BSTR Message) override;
  HRESULT OnMessage(BSTR Message) override;

  // From then on the calls go nowhere. Waits for a call in progress on
  // another thread; may be called from inside a call.
  void Detach();

 private:
  ~CProgressRelay() = default;
  template <class Call>
  HRESULT Forward(Call&& call);

  std::atomic<ULONG> count_{1};
  std::recursive_mutex lock_;
  IQvProgressNotify* target_;
};
