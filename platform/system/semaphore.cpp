/*
 * Implements counting semaphores as kernel objects reached through handles. Creation checks the
 * counts and passes on an optional name, which the narrow form first converts to UTF-16. A release
 * looks up the handle, then raises the count and tells the wait engine under the engine's one
 * lock.
 */
#include "platform/system/semaphore.h"

#include <memory>
#include <string>

#include "platform/automation/winerror.h"
#include "platform/system/kernel_object.h"
#include "platform/system/last_error.h"
#include "platform/text/utf.h"

namespace qv::sys::detail {
namespace {

class SemaphoreObject final : public KernelObject {
 public:
  SemaphoreObject(LONG count, LONG maximum) : count_(count), maximum_(maximum) {}

  bool IsSignalled() const override { return count_ > 0; }
  // Takes one without a check, so the count must be above zero here.
  void Acquire() override { --count_; }

  // Under the wait engine's lock.
  bool Release(LONG n, LONG* previous) {
    // Compares with the room left because count_ + n could overflow. With a maximum of 5 and a
    // count of 3, releasing 2 succeeds and releasing 3 changes nothing, not even *previous.
    if (n < 1 || n > maximum_ - count_) return false;
    if (previous != nullptr) *previous = count_;
    count_ += n;
    return true;
  }

 private:
  LONG count_;
  const LONG maximum_;
};

HANDLE CreateSemaphoreObject(LONG initialCount, LONG maximumCount, const std::u16string* name) {
  if (maximumCount < 1 || initialCount < 0 || initialCount > maximumCount) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateObjectHandle<SemaphoreObject>(
      name, [&] { return std::make_shared<SemaphoreObject>(initialCount, maximumCount); });
}

}  // namespace
}  // namespace qv::sys::detail

HANDLE CreateSemaphoreW(void*, LONG initialCount, LONG maximumCount, LPCWSTR name) {
  if (name == nullptr) return qv::sys::detail::CreateSemaphoreObject(initialCount, maximumCount, nullptr);
  std::u16string n(name);
  return qv::sys::detail::CreateSemaphoreObject(initialCount, maximumCount, &n);
}

HANDLE CreateSemaphoreA(void*, LONG initialCount, LONG maximumCount, const char* name) {
  if (name == nullptr) return qv::sys::detail::CreateSemaphoreObject(initialCount, maximumCount, nullptr);
  std::u16string n = qv::text::Utf8ToUtf16(name);
  return qv::sys::detail::CreateSemaphoreObject(initialCount, maximumCount, &n);
}

BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount) {
  using namespace qv::sys::detail;
  auto object = LookupHandleAs<SemaphoreObject>(semaphore);
  if (!object) return FALSE;
  // Tested ahead of Release, so that a false from there can only mean the maximum would be passed.
  if (releaseCount < 1) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Held until after Signalled, so the new count and the wake-up form one step for other holders
  // of this lock.
  std::lock_guard<std::mutex> guard(WaitEngine::Mutex());
  if (!object->Release(releaseCount, previousCount)) {
    ::SetLastError(static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
    return FALSE;
  }
  WaitEngine::Signalled(*object);
  return TRUE;
}
