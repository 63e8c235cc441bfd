/*
 * Runs callbacks to the client one after another on a worker thread. PostMessage and PostError
 * wrap the client and the payload in an invokee and pass it to Add, which queues it under the
 * shared mutex and wakes Run. Run takes the whole queue at once and calls the invokees with that
 * mutex released. The worker is created by the first post, so an invoker that has posted nothing
 * has no thread. Termination goes before pending work: invokees the worker has not yet reached are
 * freed uncalled.
 */
#include "transport/ping/async_invoker.h"

#include <exception>

#include "platform/system/debug_output.h"
#include "platform/text/utf.h"
#include "shared/log/loger.h"
#include "shared/log/transport_log.h"

namespace qv::transport {
namespace {

void Log(std::u16string_view line) { shared::TransportLog().Log(line); }
void Debug(const std::string& line) { OutputDebugStringA(line.c_str()); }

}  // namespace

void TClientObjectFailureInvokee::Invoke() {
  Log(u"AsyncInvoker::NotifyClientAboutError> started");
  if (report_)
    report_(code_);
  else
    client_->DoFuncFailure(code_, nullptr);
  Log(u"AsyncInvoker::NotifyClientAboutError> completed");
}

void TClientObjectMessageInvokee::Invoke() {
  Log(u"AsyncInvoker::NotifyClient> started");
  client_->DoOnMessage(text_);
  Log(u"AsyncInvoker::NotifyClient> completed");
}

// --- TMainThreadInvoker ----------------------------------------------------------

TMainThreadInvoker::TMainThreadInvoker() : shared_(std::make_shared<Shared>()) {
  Debug("TMainThreadInvoker.Create");
  thread_ = std::thread(&TMainThreadInvoker::Run, shared_);
}

TMainThreadInvoker::~TMainThreadInvoker() {
  Debug("TMainThreadInvoker.Destroy > started");
  Terminate();
  if (thread_.joinable()) {
    // A thread cannot join itself: join would throw, here out of a destructor. The detached worker
    // goes on with its own pointer to the shared state.
    if (IsWorkerThread())
      thread_.detach();
    else
      thread_.join();
  }
  Debug("TMainThreadInvoker.Destroy > completed");
}

void TMainThreadInvoker::Add(std::unique_ptr<TInvokee> invokee) {
  {
    std::lock_guard lock(shared_->mutex);
    if (shared_->terminated) return;
    shared_->queue.push_back(std::move(invokee));
    shared_->signalled = true;
  }
  shared_->wake.notify_one();
}

void TMainThreadInvoker::Terminate() {
  Debug("TMainThreadInvoker.Terminate > started");
  {
    std::lock_guard lock(shared_->mutex);
    shared_->terminated = true;
    // The wait tests only this flag. With `terminated` set alone the worker would sleep on and the
    // destructor's join would never return.
    shared_->signalled = true;
  }
  shared_->wake.notify_one();
  Debug("TMainThreadInvoker.Terminate > completed");
}

void TMainThreadInvoker::Run(std::shared_ptr<Shared> shared) {
  shared::SetThreadLogName("TMainThreadInvoker");
  Debug("TMainThreadInvoker.Execute> started");
  for (;;) {
    std::deque<std::unique_ptr<TInvokee>> taken;
    {
      std::unique_lock lock(shared->mutex);
      // No time limit: the wake-up is a condition of this invoker alone and
      // is always signalled for new work or for the end.
      shared->wake.wait(lock, [&] { return shared->signalled; });
      // One flag stands for several Adds: three before the worker wakes give one pass of three
      // invokees. It is cleared under the same lock as the swap, so a later Add sets it again and
      // is not lost.
      shared->signalled = false;
      if (shared->terminated) break;
      taken.swap(shared->queue);
    }
    if (taken.empty()) continue;
    Debug("TMainThreadInvoker.Execute>  invoke(" + std::to_string(taken.size()) + ")");
    while (!taken.empty()) {
      bool terminated;
      {
        std::lock_guard lock(shared->mutex);
        // Read again before each invokee, since Terminate may come during a batch: with five taken
        // and Terminate called during the second, the last three are freed uncalled.
        terminated = shared->terminated;
      }
      if (terminated) {
        Debug("TMainThreadInvoker.Invoke Termindated, not called =" + std::to_string(taken.size()));
        break;
      }
      std::unique_ptr<TInvokee> invokee = std::move(taken.front());
      taken.pop_front();
      const std::string name = invokee->ClassName();
      Debug("TMainThreadInvoker.Invoke " + name + ".invoke()");
      // An exception that leaves a thread's function ends the process. A standard one is logged
      // here and the next invokee still runs.
      try {
        invokee->Invoke();
      } catch (const std::exception& failure) {
        shared::TransportLog().LogError(u"TMainThreadInvoker.Invoke invokee.Invoke() error: " +
                                        qv::text::Utf8ToUtf16(failure.what()));
      }
      Debug("TMainThreadInvoker.Invoke " + name + ".invoke() completed");
    }
  }
  {
    std::lock_guard lock(shared->mutex);
    shared->queue.clear();
  }
  Debug("TMainThreadInvoker.Execute> completed");
  shared::ClearThreadLogName();
}

// --- TAsyncInvoker ---------------------------------------------------------------

TAsyncInvoker::TAsyncInvoker(VuvazadObjectPtr client, FailureReport reportFailure)
    : client_(std::move(client)), reportFailure_(std::move(reportFailure)) {}

TAsyncInvoker::~TAsyncInvoker() {
  Log(u"TAsyncInvoker.Destroy> started");
  // Moved out under the mutex but destroyed after its release: the worker's destructor joins, and
  // a callback that was just posting would wait for the same mutex.
  std::unique_ptr<TMainThreadInvoker> invoker;
  {
    std::lock_guard lock(mutex_);
    invoker.swap(invoker_);
    client_.reset();
  }
  if (invoker) {
    Log(u"TAsyncInvoker.Destroy>  fInvoker.Terminate()");
    invoker.reset();
  }
  Log(u"TAsyncInvoker.Destroy> completed");
}

// Call with mutex_ held, as both posting methods do; otherwise two posts could each create a
// worker.
TMainThreadInvoker& TAsyncInvoker::GetInvoker() {
  if (!invoker_) {
    Log(u"TAsyncInvoker.getInvoker()> TMainThreadInvoker.Create()");
    invoker_ = std::make_unique<TMainThreadInvoker>();
  }
  return *invoker_;
}

void TAsyncInvoker::PostMessage(std::u16string text) {
  Log(u"TAsyncInvoker.PostMessage> started");
  std::lock_guard lock(mutex_);
  if (client_) GetInvoker().Add(std::make_unique<TClientObjectMessageInvokee>(client_, std::move(text)));
  Log(u"TAsyncInvoker.PostMessage> completed");
}

void TAsyncInvoker::PostError(HRESULT code) {
  Log(u"TAsyncInvoker.PostError> started");
  std::lock_guard lock(mutex_);
  if (client_) GetInvoker().Add(std::make_unique<TClientObjectFailureInvokee>(client_, code, reportFailure_));
  Log(u"TAsyncInvoker.PostError> completed");
}

}  // namespace qv::transport
