#include "platform/system/thread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <system_error>
#include <thread>

#include "platform/automation/winerror.h"
#include "platform/system/kernel_object.h"
#include "platform/system/last_error.h"

namespace qv::sys::detail {
namespace {

// What the thread itself shares with its handle object: the thread never
// holds the handle object, so the object's end decides about the thread.
struct ThreadState {
  // All guarded by the wait engine's lock.
  bool ended = false;
  bool started = false;  // the thread has published its id
  bool suspended = false;
  DWORD exitCode = STILL_ACTIVE;
  DWORD threadId = 0;
  std::stop_source stop;
  // The handle object while it exists, to wake its waiters at the end.
  KernelObject* object = nullptr;
  // Start-up hand-offs between the thread and its handle (the id, the
  // resume of a suspended thread); the end goes through the object.
  std::condition_variable changed;
};

class ThreadObject final : public KernelObject {
 public:
  explicit ThreadObject(std::shared_ptr<ThreadState> state) : state(std::move(state)) { this->state->object = this; }
  // Once the function has returned, the thread is joined with its last
  // handle: a thread in its exit (thread-local destructors, stack release)
  // must not outlive its owner, nor run on while the process exits, where
  // the leak checker stops every thread. A thread whose handle closes while
  // its function still runs goes on alone, as a closed handle leaves it.
  ~ThreadObject() override {
    bool ended;
    {
      std::lock_guard<std::mutex> guard(WaitEngine::Mutex());
      state->object = nullptr;
      ended = state->ended;
    }
    if (!thread.joinable()) return;
    if (ended && thread.get_id() != std::this_thread::get_id())
      thread.join();
    else
      thread.detach();
  }
  bool IsSignalled() const override { return state->ended; }

  std::shared_ptr<ThreadState> state;
  std::thread thread;
};

DWORD AwaitThreadId(ThreadState& state) {
  std::unique_lock<std::mutex> lock(WaitEngine::Mutex());
  state.changed.wait(lock, [&] { return state.started; });
  return state.threadId;
}

void Run(const std::shared_ptr<ThreadState>& self, ThreadFunction fn) {
  std::stop_token token;
  {
    std::unique_lock<std::mutex> lock(WaitEngine::Mutex());
    self->threadId = ::GetCurrentThreadId();
    self->started = true;
    token = self->stop.get_token();
    self->changed.notify_all();
    self->changed.wait(lock, [&] { return !self->suspended; });
  }
  DWORD code = fn(token);
  // What the function holds is released before anyone learns of the end,
  // so a waiter may free what those captures refer to.
  fn = nullptr;
  {
    std::lock_guard<std::mutex> guard(WaitEngine::Mutex());
    self->exitCode = code;
    self->ended = true;
    if (self->object != nullptr) WaitEngine::Signalled(*self->object);
  }
}

HANDLE Start(ThreadFunction fn, DWORD flags, DWORD* threadId) {
  auto state = std::make_shared<ThreadState>();
  state->suspended = (flags & CREATE_SUSPENDED) != 0;
  auto self = std::make_shared<ThreadObject>(state);
  try {
    self->thread = std::thread([state, fn = std::move(fn)]() mutable { Run(state, std::move(fn)); });
  } catch (const std::system_error&) {
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // The id is known once the thread runs: only a creator that asks for it
  // waits for that.
  if (threadId != nullptr) *threadId = AwaitThreadId(*state);
  return InsertHandle(std::move(self));
}

}  // namespace
}  // namespace qv::sys::detail

HANDLE CreateThread(void*, std::size_t, LPTHREAD_START_ROUTINE start, void* parameter, DWORD creationFlags,
                    DWORD* threadId) {
  if (start == nullptr) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return qv::sys::detail::Start([start, parameter](std::stop_token) { return start(parameter); }, creationFlags,
                                threadId);
}

DWORD ResumeThread(HANDLE thread) {
  using namespace qv::sys::detail;
  auto object = LookupHandleAs<ThreadObject>(thread);
  if (!object) return static_cast<DWORD>(-1);
  std::lock_guard<std::mutex> guard(WaitEngine::Mutex());
  if (!object->state->suspended) return 0;
  object->state->suspended = false;
  object->state->changed.notify_all();
  return 1;
}

BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode) {
  using namespace qv::sys::detail;
  if (exitCode == nullptr) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto object = LookupHandleAs<ThreadObject>(thread);
  if (!object) return FALSE;
  std::lock_guard<std::mutex> guard(WaitEngine::Mutex());
  *exitCode = object->state->exitCode;
  return TRUE;
}

DWORD GetCurrentThreadId() {
  thread_local const DWORD id = static_cast<DWORD>(::syscall(SYS_gettid));
  return id;
}

namespace qv::sys {

HANDLE StartThread(ThreadFunction fn, DWORD creationFlags, DWORD* threadId) {
  if (!fn) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return detail::Start(std::move(fn), creationFlags, threadId);
}

BOOL RequestThreadStop(HANDLE thread) {
  auto object = detail::LookupHandleAs<detail::ThreadObject>(thread);
  if (!object) return FALSE;
  // Outside the engine lock: stop callbacks run here and may set events.
  object->state->stop.request_stop();
  return TRUE;
}

DWORD GetThreadId(HANDLE thread) {
  auto object = detail::LookupHandleAs<detail::ThreadObject>(thread);
  if (!object) return 0;
  return detail::AwaitThreadId(*object->state);
}

}  // namespace qv::sys
