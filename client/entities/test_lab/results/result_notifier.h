#pragma once
// The result operation notifier: one queue of the process for the results'
// uploads, downloads and cleans started without waiting, and one worker
// thread that runs them one at a time in the order they were posted, each
// through its result's IAsyncResultInternal. Made at the first use; ended
// when the module is unloaded.
//
// The queue holds at most kQueueLimit operations: a post beyond that is
// refused (E_OUTOFMEMORY with an error text) and nothing is queued, so
// a client that posts faster than the server takes files cannot grow the
// process without bound.
//
// While an operation runs, the worker holds one count of the module's lock,
// so the module does not answer that it may be unloaded under it; when it
// is ended anyway, the queued operations are dropped unrun and the running
// one is waited for.
//
// Lock: the queue's own (a leaf lock), held only to change or copy the
// queue; never while an operation runs or an event is sent.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <string>
#include <thread>

#include "client/idl/results.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"

namespace qv::results {

class CResultOperationNotifier {
 public:
  static constexpr std::size_t kQueueLimit = 1024;

  CResultOperationNotifier();
  ~CResultOperationNotifier();
  CResultOperationNotifier(const CResultOperationNotifier&) = delete;
  CResultOperationNotifier& operator=(const CResultOperationNotifier&) = delete;

  // Appends an operation (kind 1 upload, 2 download, 3 clean) with a
  // reference on the sink and copies of the path and the context. A null
  // sink is ignored (S_FALSE). Refused once the queue is full or the
  // notifier has ended.
  HRESULT Post(IAsyncResultInternal* sink, const BSTR path, const VARIANT& context, LONG kind);
  // Removes every queued operation of the sink; a running one goes on.
  void Cancel(IAsyncResultInternal* sink);
  // Drops what is queued, waits for the running operation and ends the
  // worker. Later posts are refused.
  void Stop();
  std::size_t QueuedCount();

 private:
  struct Operation {
    CComPtr<IAsyncResultInternal> sink;
    std::u16string path;
    bool hasPath = false;
    VARIANT context;
    LONG kind = 0;
    Operation() { VariantInit(&context); }
    Operation(Operation&& other) noexcept;
    Operation& operator=(Operation&& other) noexcept;
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;
    ~Operation() { VariantClear(&context); }
  };

  void Work();

  qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "result operation queue"};
  std::condition_variable_any wake_;
  std::deque<Operation> queue_;  // under lock_
  bool stopping_ = false;        // under lock_
  std::thread worker_;
};

// The process's notifier, made at the first call.
CResultOperationNotifier& ResultOperationNotifier();
// Ends the process's notifier when one was made; the module's unload.
void StopResultOperations();

}  // namespace qv::results
