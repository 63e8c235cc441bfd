/*
 * Implements events as kernel objects holding a single flag. Creation goes through the shared
 * handle and name tables, so a create call may hand back an event that already exists. Setting and
 * resetting share one helper, which changes the flag under the wait engine's lock and, when
 * signalling, wakes the threads registered on the event.
 */
#include "platform/system/event.h"

#include <memory>
#include <string>

#include "platform/automation/winerror.h"
#include "platform/system/kernel_object.h"
#include "platform/system/last_error.h"
#include "platform/text/utf.h"

namespace qv::sys::detail {
namespace {

class EventObject final : public KernelObject {
 public:
  EventObject(bool manualReset, bool signalled) : manualReset_(manualReset), signalled_(signalled) {}

  bool IsSignalled() const override { return signalled_; }
  // The flag does not count, so two signals before a wait release one waiter. When several threads
  // wake for one auto-reset signal, the first to get the lock clears the flag here; the others
  // find it false and block again.
  void Acquire() override {
    if (!manualReset_) signalled_ = false;
  }
  void Set(bool signalled) { signalled_ = signalled; }

 private:
  const bool manualReset_;
  bool signalled_;  // guarded by the wait engine's lock
};

HANDLE CreateEventObject(bool manualReset, bool initialState, const std::u16string* name) {
  return CreateObjectHandle<EventObject>(
      name, [&] { return std::make_shared<EventObject>(manualReset, initialState); });
}

BOOL SetState(HANDLE handle, bool signalled) {
  auto event = LookupHandleAs<EventObject>(handle);
  if (!event) return FALSE;
  {
    std::lock_guard<std::mutex> guard(WaitEngine::Mutex());
    event->Set(signalled);
    // Waking under the lock keeps each Waiter, a local of its waiting thread, alive until it has
    // been notified.
    if (signalled) WaitEngine::Signalled(*event);
  }
  return TRUE;
}

}  // namespace
}  // namespace qv::sys::detail

HANDLE CreateEventW(void*, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  if (name == nullptr) return qv::sys::detail::CreateEventObject(manualReset != FALSE, initialState != FALSE, nullptr);
  std::u16string n(name);
  return qv::sys::detail::CreateEventObject(manualReset != FALSE, initialState != FALSE, &n);
}

HANDLE CreateEventA(void*, BOOL manualReset, BOOL initialState, const char* name) {
  if (name == nullptr) return qv::sys::detail::CreateEventObject(manualReset != FALSE, initialState != FALSE, nullptr);
  std::u16string n = qv::text::Utf8ToUtf16(name);
  return qv::sys::detail::CreateEventObject(manualReset != FALSE, initialState != FALSE, &n);
}

BOOL SetEvent(HANDLE event) { return qv::sys::detail::SetState(event, true); }

BOOL ResetEvent(HANDLE event) { return qv::sys::detail::SetState(event, false); }
