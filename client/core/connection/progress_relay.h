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
//
// The relay also tells the link whether the connection has anybody to pass
// a running call's progress to (transport/callback/call_attention.h):
// while it has not, the link lets the caller run its calls itself.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "transport/callback/call_attention.h"
#include "transport/idl/callbacks.h"
#include "platform/locks/ranked.h"

// What the relays of one connection share: the connection while it is
// there, and the calls to it under way.
class CProgressGate {
 public:
  // `follows` answers whether the target passes a running call's progress
  // on to anybody; it is asked through the gate, as the target's calls are.
  CProgressGate(IQvProgressNotify* target, std::function<bool()> follows)
      : target_(target), follows_(std::move(follows)) {}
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

  // False once the gate is closed, and when asking fails.
  bool FollowsRunningCalls() {
    bool follows = false;
    Pass([&](IQvProgressNotify*) { follows = follows_(); });
    return follows;
  }

  // No call passes from then on. Waits for the calls under way on other
  // threads (a call of the closing thread itself is not waited for).
  void Close();

 private:
  bool OnlyThisThreadCalling() const;

  qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "progress relay"};
  std::condition_variable_any idle_;
  IQvProgressNotify* target_;
  const std::function<bool()> follows_;
  std::multiset<std::thread::id> calling_;
};

class CProgressRelay final : public IQvProgressNotify, public IQvCallAttention {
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
  // S_FALSE once detached or when the connection has nobody to tell.
  HRESULT FollowsRunningCalls() override;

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
