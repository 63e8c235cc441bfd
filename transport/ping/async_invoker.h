#pragma once
// How the keep-alive thread reaches the client: its findings are queued and
// delivered, one at a time and in order, by a worker thread of the invoker,
// so the ping thread never waits on a client's sink.
//
// Each invoker has a wake-up of its own: two invokers never take each
// other's signal. The worker is joined when the invoker goes (unless the
// invoker is destroyed from a callback on that very worker, which then ends
// on its own once the callback returns).
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/automation/hresult.h"
#include "transport/callback/vuvazad_object.h"
#include "platform/locks/ranked.h"

namespace qv::transport {

class TInvokee {
 public:
  virtual ~TInvokee() = default;
  virtual void Invoke() = 0;
  virtual const char* ClassName() const = 0;
};

class TClientObjectInvokee : public TInvokee {
 public:
  explicit TClientObjectInvokee(VuvazadObjectPtr client) : client_(std::move(client)) {}

 protected:
  VuvazadObjectPtr client_;
};

// Ends the client's call with a code, as the object's failure callback, or
// through `report` when one is given.
class TClientObjectFailureInvokee final : public TClientObjectInvokee {
 public:
  TClientObjectFailureInvokee(VuvazadObjectPtr client, HRESULT code, std::function<void(HRESULT)> report = {})
      : TClientObjectInvokee(std::move(client)), code_(code), report_(std::move(report)) {}
  void Invoke() override;
  const char* ClassName() const override { return "TClientObjectFailureInvokee"; }

 private:
  HRESULT code_;
  std::function<void(HRESULT)> report_;
};

// Hands a server message to every sink of the client.
class TClientObjectMessageInvokee final : public TClientObjectInvokee {
 public:
  TClientObjectMessageInvokee(VuvazadObjectPtr client, std::u16string text)
      : TClientObjectInvokee(std::move(client)), text_(std::move(text)) {}
  void Invoke() override;
  const char* ClassName() const override { return "TClientObjectMessageInvokee"; }

 private:
  std::u16string text_;
};

// The worker thread of an invoker. Invokees offered once it is told to end
// are dropped uncalled; those still queued when it ends are freed uncalled.
class TMainThreadInvoker {
 public:
  TMainThreadInvoker();
  // Terminates and joins (or, on its own thread, detaches).
  ~TMainThreadInvoker();
  TMainThreadInvoker(const TMainThreadInvoker&) = delete;
  TMainThreadInvoker& operator=(const TMainThreadInvoker&) = delete;

  void Add(std::unique_ptr<TInvokee> invokee);
  void Terminate();
  bool IsWorkerThread() const { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  void Execute();
  // The worker's state lives apart from the invoker, so that a worker left
  // running after a detach never reads a freed invoker.
  struct Shared {
    qv::locks::Mutex mutex{qv::locks::Rank::kLeafInner, "keep-alive invocation"};
    std::condition_variable_any wake;
    std::deque<std::unique_ptr<TInvokee>> queue;
    bool terminated = false;
    bool signalled = false;
  };
  static void Run(std::shared_ptr<Shared> shared);
  std::shared_ptr<Shared> shared_;
  std::thread thread_;
};

class TAsyncInvoker {
 public:
  // Called on the invoker thread instead of the client's failure callback;
  // the client is kept alive meanwhile.
  using FailureReport = std::function<void(HRESULT)>;
  explicit TAsyncInvoker(VuvazadObjectPtr client, FailureReport reportFailure = {});
  ~TAsyncInvoker();
  TAsyncInvoker(const TAsyncInvoker&) = delete;
  TAsyncInvoker& operator=(const TAsyncInvoker&) = delete;

  // `OnMessage`(text) to every sink, an empty text included.
  void PostMessage(std::u16string text);
  // The client's failure callback (or the failure report) with the code.
  void PostError(HRESULT code);

 private:
  TMainThreadInvoker& GetInvoker();
  qv::locks::Mutex mutex_{qv::locks::Rank::kLeaf, "keep-alive invoker"};
  VuvazadObjectPtr client_;
  const FailureReport reportFailure_;
  std::unique_ptr<TMainThreadInvoker> invoker_;
};

}  // namespace qv::transport
