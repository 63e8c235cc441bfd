#pragma once
// The sink the connection advises on its server link's progress point.
// The link holds its sinks; were the connection itself the sink, the link
// would keep the connection alive and the connection the link, and neither
// would ever go. The relay is counted on its own and passes each call on
// to the connection through the connection's gate.
//
// Cutting a relay never waits: the connection cuts it while it holds its
// object lock, and a call under way on a transport thread may be waiting
// for that very lock (a progress sink calling back into the connection).
// Only the connection's end waits, outside every lock, for the calls under
// way, so none of them reaches a connection that is gone.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "transport/idl/callbacks.h"

// What the relays of one connection share: the connection while it is
// there, and the calls to it under way.
class CProgressGate {
 public:
  explicit CProgressGate(IQvProgressNotify* target) : target_(target) {}
  CProgressGate(const CProgressGate&) = delete;
  CProgressGate& operator=(const CProgressGate&) = delete;

  // Runs call(target) unless the gate is closed; Close waits for it.
  template <class Call>
  void Pass(Call&& call) {
    IQvProgressNotify* target;
    {
      const std::lock_guard lock(lock_);
      target = target_;
      if (!target) return;
      calling_.insert(std::this_thread::get_id());
    }
    try {
      call(target);
    } catch (...) {
    }
    const std::lock_guard lock(lock_);
    calling_.erase(calling_.find(std::this_thread::get_id()));
    idle_.notify_all();
  }

  // No call passes from then on. Waits for the calls under way on other
  // threads (a call of the closing thread itself is not waited for).
  void Close();

 private:
  bool OnlyThisThreadCalling() const;

  std::mutex lock_;
  std::condition_variable idle_;
  IQvProgressNotify* target_;
  std::multiset<std::thread::id> calling_;
};

class CProgressRelay final : public IQvProgressNotify {
 public:
  // A new relay with one reference for the caller.
  explicit CProgressRelay(std::shared_ptr<CProgressGate> gate) : gate_(std::move(gate)) {}

  HRESULT QueryInterface(REFIID riid, void** ppv) override;
  ULONG AddRef() override { return count_.fetch_add(1, std::memory_order_relaxed) + 1; }
  ULONG Release() override;

  HRESULT OnProgress(LONG Current, LONG Total, BSTR Message) override;
  HRESULT OnDataAvailable(ULONG ErrorCode) override;
  HRESULT OnServerProgress(LONG Time, BSTR Message) override;
  HRESULT OnMessage(BSTR Message) override;

  // From then on new calls go nowhere; a call under way is not waited for.
  void Detach() { detached_.store(true, std::memory_order_release); }

 private:
  ~CProgressRelay() = default;
  template <class Call>
  HRESULT Forward(Call&& call);

  std::atomic<ULONG> count_{1};
  std::atomic<bool> detached_{false};
  const std::shared_ptr<CProgressGate> gate_;
};
