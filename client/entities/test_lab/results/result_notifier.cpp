#include "client/entities/test_lab/results/result_notifier.h"

#include <atomic>
#include <mutex>
#include <new>
#include <utility>

#include "client/core/errors/global_errors.h"
#include "platform/automation/bstr.h"
#include "platform/com/activation.h"
#include "platform/com/class_factory.h"
#include "platform/com/module_lock.h"

namespace qv::results {

namespace {

constexpr LONG kQueueFull = 5000;

// Set once a notifier was made, so that the module's unload ends only one
// that exists (and makes none).
std::atomic<CResultOperationNotifier*> madeNotifier{nullptr};

// The module's lock for the length of one operation.
class ModuleLockHold {
 public:
  ModuleLockHold() { qv::com::ModuleLock(); }
  ~ModuleLockHold() { qv::com::ModuleUnlock(); }
  ModuleLockHold(const ModuleLockHold&) = delete;
  ModuleLockHold& operator=(const ModuleLockHold&) = delete;
};

}  // namespace

CResultOperationNotifier::Operation::Operation(Operation&& other) noexcept
    : sink(std::move(other.sink)), path(std::move(other.path)), hasPath(other.hasPath), kind(other.kind) {
  context = other.context;
  VariantInit(&other.context);
}

CResultOperationNotifier::Operation& CResultOperationNotifier::Operation::operator=(Operation&& other) noexcept {
  if (this != &other) {
    sink = std::move(other.sink);
    path = std::move(other.path);
    hasPath = other.hasPath;
    kind = other.kind;
    VariantClear(&context);
    context = other.context;
    VariantInit(&other.context);
  }
  return *this;
}

CResultOperationNotifier::CResultOperationNotifier() : worker_([this] { Work(); }) {}

CResultOperationNotifier::~CResultOperationNotifier() {
  CResultOperationNotifier* self = this;
  madeNotifier.compare_exchange_strong(self, nullptr);
  Stop();
}

HRESULT CResultOperationNotifier::Post(IAsyncResultInternal* sink, const BSTR path, const VARIANT& context,
                                       LONG kind) {
  if (!sink) return S_FALSE;
  Operation operation;
  try {
    operation.sink = CComPtr<IAsyncResultInternal>(sink);
    operation.hasPath = path != nullptr;
    if (path) operation.path = std::u16string(qv::BstrView(path));
    HRESULT hr = VariantCopy(&operation.context, &context);
    if (FAILED(hr)) return hr;
    operation.kind = kind;
    bool ended = false;
    bool full = false;
    {
      const std::lock_guard guard(lock_);
      ended = stopping_;
      full = queue_.size() >= kQueueLimit;
      if (!ended && !full) queue_.push_back(std::move(operation));
    }
    // The refusal's error is made with the queue's lock let go.
    if (ended) return Global::MakeQvError(kQueueFull, u"The result operations have ended.", IID_NULL, IID_NULL);
    if (full) return Global::MakeQvError(kQueueFull, u"Too many result operations are waiting.", IID_NULL, IID_NULL);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  wake_.notify_one();
  return S_OK;
}

void CResultOperationNotifier::Cancel(IAsyncResultInternal* sink) {
  std::deque<Operation> removed;
  {
    const std::lock_guard guard(lock_);
    for (auto it = queue_.begin(); it != queue_.end();) {
      if (it->sink.get() == sink) {
        removed.push_back(std::move(*it));
        it = queue_.erase(it);
      } else {
        ++it;
      }
    }
  }
  // The results are released with the lock let go: a last release may end
  // a result, and a result's end must not run under the queue's lock.
}

std::size_t CResultOperationNotifier::QueuedCount() {
  const std::lock_guard guard(lock_);
  return queue_.size();
}

void CResultOperationNotifier::Stop() {
  std::deque<Operation> dropped;
  {
    const std::lock_guard guard(lock_);
    stopping_ = true;
    dropped.swap(queue_);
  }
  wake_.notify_all();
  if (worker_.joinable() && worker_.get_id() != std::this_thread::get_id()) worker_.join();
}

void CResultOperationNotifier::Work() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  for (;;) {
    Operation operation;
    {
      std::unique_lock guard(lock_);
      wake_.wait(guard, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) break;
      operation = std::move(queue_.front());
      queue_.pop_front();
    }
    const ModuleLockHold held;
    BSTR path = operation.hasPath ? qv::AllocBstr(operation.path) : nullptr;
    // Its answer is the result's to report through its events.
    operation.sink->ExecuteQueuedOperation(operation.kind, path, operation.context);
    SysFreeString(path);
  }
  CoUninitialize();
}

CResultOperationNotifier& ResultOperationNotifier() {
  // Never destroyed with the other statics: the module's unload ends it
  // (StopResultOperations), in its own order, while what it runs on is
  // still there.
  static CResultOperationNotifier* const notifier = [] {
    auto* made = new CResultOperationNotifier();
    madeNotifier.store(made, std::memory_order_release);
    return made;
  }();
  return *notifier;
}

void StopResultOperations() {
  if (CResultOperationNotifier* notifier = madeNotifier.load(std::memory_order_acquire)) notifier->Stop();
}

}  // namespace qv::results
