#include "platform/system/thread.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <memory>
#include <system_error>
#include <thread>

#include "platform/automation/winerror.h"
#include "platform/system/kernel_object.h"
#include "platform/system/last_error.h"

namespace qv::sys::detail {
namespace {

class ThreadObject final : public KernelObject {
 public:
  bool IsSignalled() const override { return ended; }

  // All guarded by the wait engine's lock.
  bool ended = false;
  bool started = false;  // the thread has published its id
  bool suspended = false;
  DWORD exitCode = STILL_ACTIVE;
  DWORD threadId = 0;
  std::stop_source stop;
};

void Run(const std::shared_ptr<ThreadObject>& self, ThreadFunction fn) {
  std::stop_token token;
  {
    std::unique_lock<std::mutex> lock(WaitEngine::Mutex());
    self->threadId = ::GetCurrentThreadId();
    self->started = true;
    token = self->stop.get_token();
    WaitEngine::Wake().notify_all();
    WaitEngine::Wake().wait(lock, [&] { return !self->suspended; });
  }
  DWORD code = fn(token);
  // What the function holds is released before anyone learns of the end,
  // so a waiter may free what those captures refer to.
  fn = nullptr;
  {
    std::lock_guard<std::mutex> guard(WaitEngine::Mutex());
    self->exitCode = code;
    self->ended = true;
    WaitEngine::Wake().notify_all();
  }
}

HANDLE Start(ThreadFunction fn, DWORD flags, DWORD* threadId) {
  auto self = std::make_shared<ThreadObject>();
  self->suspended = (flags & CREATE_SUSPENDED) != 0;
  try {
    std::thread([self, fn = std::move(fn)]() mutable { Run(self, std::move(fn)); }).detach();
  } catch (const std::system_error&) {
    ::SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  DWORD id;
  {
    // The id is known once the thread runs; waiting for it makes it
    // available at once to the creator and to GetThreadId.
    std::unique_lock<std::mutex> lock(WaitEngine::Mutex());
    WaitEngine::Wake().wait(lock, [&] { return self->started; });
    id = self->threadId;
  }
  if (threadId != nullptr) *threadId = id;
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
  if (!object->suspended) return 0;
  object->suspended = false;
  WaitEngine::Wake().notify_all();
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
  *exitCode = object->exitCode;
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
  object->stop.request_stop();
  return TRUE;
}

DWORD GetThreadId(HANDLE thread) {
  auto object = detail::LookupHandleAs<detail::ThreadObject>(thread);
  if (!object) return 0;
  std::lock_guard<std::mutex> guard(detail::WaitEngine::Mutex());
  return object->threadId;
}

}  // namespace qv::sys
