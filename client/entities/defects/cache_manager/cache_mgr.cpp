/*
 * Runs cache sweeps on one worker thread that belongs to a single object per process. A request
 * that is due sets a flag and wakes the worker, which works out the folder and the size limit,
 * sweeps, and stores the time of a finished sweep. The object lock guards the settings and the
 * running state, and the signal lock guards the wake-up. Where both are held, the object lock is
 * taken first. Stopping raises the stop flag before it waits for either lock, and joins the thread
 * with neither held.
 */
#include "client/entities/defects/cache_manager/cache_mgr.h"

#include <algorithm>
#include <mutex>
#include <system_error>

#include "client/core/errors/log_queue.h"
#include "client/core/errors/log_record.h"
#include "client/core/module/cache_folder.h"
#include "client/core/module/disk_free_space.h"
#include "client/core/module/ini_file.h"
#include "client/entities/defects/cache_manager/cache_settings.h"
#include "client/entities/defects/cache_manager/cache_sweep.h"
#include "platform/automation/bstr.h"
#include "platform/com/activation.h"
#include "platform/files/path_conversion.h"
#include "platform/system/clock.h"
#include "platform/text/utf.h"

namespace {

constexpr ULONGLONG kMegabyte = 1048576;

// The process's object with the lock that guards its making. The pointer carries a reference of
// its own.
struct ProcessInstance {
  qv::locks::Mutex lock{qv::locks::Rank::kComponentObject, "cache manager making"};
  CComObject<CCacheMgr>* object = nullptr;
};

// Kept until the process ends, never destroyed: the module's unload stops
// its worker, and exit-time destruction order must not reach a dead module.
ProcessInstance& Instance() {
  static ProcessInstance* instance = new ProcessInstance();
  return *instance;
}

LONGLONG NowSeconds() { return qv::sys::SystemClock().WallSeconds(); }

}  // namespace

HRESULT CCacheMgr::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  ProcessInstance& instance = Instance();
  // Held through the making, so two first requests at the same time cannot make two objects.
  std::lock_guard hold(instance.lock);
  if (!instance.object) {
    CComObject<CCacheMgr>* made = nullptr;
    const HRESULT hr = CComObject<CCacheMgr>::CreateInstance(&made);
    if (FAILED(hr)) return hr;
    // This reference belongs to the process, not to a client. It keeps the object and its worker
    // alive after the last client lets go.
    made->AddRef();
    instance.object = made;
  }
  return instance.object->QueryInterface(riid, ppv);
}

void CCacheMgr::StopProcessWorker() {
  ProcessInstance& instance = Instance();
  CComObject<CCacheMgr>* object = nullptr;
  {
    std::lock_guard hold(instance.lock);
    object = instance.object;
    // The extra reference lets the making lock go before `StopWorker`, which may wait for a sweep
    // to end.
    if (object) object->AddRef();
  }
  if (!object) return;
  object->StopWorker();
  object->Release();
}

HRESULT CCacheMgr::FinalConstruct() {
  try {
    if (!qv::defects::CacheManagerEnabled(ClientIni())) return E_FAIL;
    std::lock_guard hold(qv_lock_);
    return StartWorker() ? S_OK : E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

void CCacheMgr::FinalRelease() { StopWorker(); }

bool CCacheMgr::StartWorker() {
  // A worker that has ended is still joinable, and assigning a new thread over a joinable one
  // would terminate the process.
  if (worker_.joinable()) worker_.join();
  // Cleared before the thread starts, because the thread sets it when it ends and a later reset
  // could wipe that out.
  workerEnded_ = false;
  try {
    worker_ = std::thread(&CCacheMgr::Work, this);
  } catch (const std::system_error&) {
    workerEnded_ = true;
    return false;
  }
  return true;
}

// Ends the worker and waits for it. The thread is moved into a local and joined without the object
// lock, since `Work` needs that lock to finish a request and the join would otherwise deadlock. A
// second call finds no thread to join.
void CCacheMgr::StopWorker() {
  // First the flag, which a sweep under way reads between two entries and
  // which lets it give the object lock back soon.
  stop_ = true;
  std::thread worker;
  {
    std::lock_guard hold(qv_lock_);
    shutDown_ = true;
    worker = std::move(worker_);
  }
  {
    // Taking the lock, even with nothing to do inside, ensures the worker is either already
    // waiting or has yet to test `stop_`. Without it the notification could fall between its test
    // and its wait and be lost.
    std::lock_guard hold(signalLock_);
  }
  signal_.notify_all();
  if (worker.joinable()) worker.join();
  std::lock_guard hold(qv_lock_);
  running_ = 0;
}

// Requests a sweep and returns without waiting for it. After shutdown `due` is false, so the
// answer is `S_FALSE`.
HRESULT CCacheMgr::Run() {
  CLogRecord record("CCacheMgr::Run", true, true, true, this, g_pLogMQ);
  try {
    std::lock_guard hold(qv_lock_);
    const bool due = !shutDown_ && qv::defects::SweepIsDue(ClientIni(), NowSeconds());
    if (due && running_ == 0) {
      record.AddMsg(u"\n\n IsTimeToManager returns true \n\n");
      if (workerEnded_ && !StartWorker()) {
        record.AddMsg(u"\n\n Can't create working thread \n\n");
        return E_OUTOFMEMORY;
      }
      {
        std::lock_guard signal(signalLock_);
        runRequested_ = true;
      }
      signal_.notify_all();
      // Set after the wake-up but still under the object lock. The worker needs that lock before
      // it can reset the value to 0, so its reset cannot come first.
      running_ = 1;
      return S_OK;
    }
    record.AddMsg(running_ != 0 ? u"\n\n Manager process is already running \n\n"
                                : u"\n\n IsTimeToManage returns false \n\n");
    return S_FALSE;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT CCacheMgr::get_IsRunning(LONG* pVal) {
  if (!pVal) return E_POINTER;
  std::lock_guard hold(qv_lock_);
  *pVal = running_;
  return S_OK;
}

HRESULT CCacheMgr::SetFileTime(BSTR) { return E_NOTIMPL; }

HRESULT CCacheMgr::SetUpdateRegistry(LONG Update) {
  std::lock_guard hold(qv_lock_);
  updateRegistry_ = Update;
  return S_OK;
}

// Waits for the object lock, so a path given during a sweep takes effect after that sweep.
HRESULT CCacheMgr::SetCurrentTest(BSTR Path) {
  try {
    std::lock_guard hold(qv_lock_);
    currentTest_ = std::u16string(qv::BstrView(Path));
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

void CCacheMgr::Work() {
  CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  for (;;) {
    {
      std::unique_lock wait(signalLock_);
      // The condition is tested before waiting as well, so a request made before the worker got
      // here is not missed.
      signal_.wait(wait, [this] { return runRequested_ || stop_.load(); });
      // Stopping takes precedence over a request that is still pending.
      if (stop_) break;
      runRequested_ = false;
    }
    HandleRequest();
    std::lock_guard hold(qv_lock_);
    running_ = 0;
  }
  {
    CLogRecord record("CCacheMgr::ManageCache", true, true, true, this, g_pLogMQ);
    record.AddMsg(u"\n\n Exit working thread\n\n");
  }
  // Tells `Run` that a new worker has to be started; `StartWorker` then joins this one.
  workerEnded_ = true;
  CoUninitialize();
}

// Carries out one request. It returns without sweeping when the folder or the disk size is unknown
// or the limit is below the smallest allowed. The stored time is then unchanged.
void CCacheMgr::HandleRequest() {
  CLogRecord record("CCacheMgr::ManageCache", true, true, true, this, g_pLogMQ);
  try {
    LONG updateRegistry = 0;
    {
      // The lock is held just long enough to copy the setting; the folder and disk lookups run
      // without it.
      std::lock_guard hold(qv_lock_);
      updateRegistry = updateRegistry_;
    }
    const CBstr folder = qv::core::GetCacheFolder(updateRegistry != 0);
    ULONGLONG available = 0;
    ULONGLONG total = 0;
    if (folder.IsEmpty() || !Global::Qv_GetDiskFreeSpace(folder.c_str(), &available, &total)) return;
    const ULONGLONG megabytes = qv::defects::CacheLimitMegabytes(ClientIni(), total);
    if (megabytes < qv::defects::kSmallestCacheLimitMegabytes) return;

    qv::defects::SweepRequest request;
    request.folder = qv::text::Utf16ToUtf8(qv::sys::ToNativePath(folder.View()));
    // The limit in bytes, capped at the size of the disk. 500 megabytes give 524288000 bytes, but
    // on a disk of 300000000 bytes the limit is 300000000.
    request.limit = static_cast<LONGLONG>(std::min(megabytes * kMegabyte, total));
    request.nowSeconds = NowSeconds();
    // The sweep gets the address of the flag, not its value, so a stop raised later still reaches
    // it.
    request.stop = &stop_;
    record.AddMsg(u"\n\n Beginning to sweep cache... \n\n");
    qv::defects::SweepOutcome outcome;
    {
      // Held for the whole sweep: the current test cannot change while the
      // sweep decides what to remove.
      std::lock_guard hold(qv_lock_);
      running_ = 1;
      request.currentTest = qv::text::Utf16ToUtf8(qv::sys::ToNativePath(currentTest_));
      outcome = qv::defects::SweepCacheFolder(request);
    }
    switch (outcome.state) {
      case qv::defects::SweepState::kSwept:
        record.AddMsg(u"\n\n Sweepping cache finished.\n\n");
        break;
      case qv::defects::SweepState::kNotMarked:
        record.AddMsg(u"\n\n The folder is not the client's cache folder: nothing swept \n\n");
        break;
      case qv::defects::SweepState::kBusy:
        record.AddMsg(u"\n\n Another sweep of the folder is under way \n\n");
        break;
      case qv::defects::SweepState::kStopped:
        record.AddMsg(u"\n\n Sweep stopped \n\n");
        break;
    }
    // Only a finished sweep moves the stamp: a skipped, refused or stopped
    // one leaves the next request due.
    if (outcome.state == qv::defects::SweepState::kSwept) qv::defects::StoreLastRunTime(ClientIni(), NowSeconds());
  } catch (...) {
    record.AddMsg(u"\n\n Exception while managing the cache \n\n");
  }
}
