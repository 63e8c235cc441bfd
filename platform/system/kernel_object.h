#pragma once
// The objects behind handles, and the one lock under which every wait
// object's state changes. A waiting thread blocks on a condition variable
// of its own, registered with each object it waits on, so that a change
// of one object wakes only the threads waiting on it. Building block for
// the handle kinds of this folder; other code uses the calls of handle.h,
// event.h, wait.h, ...
#include <condition_variable>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "platform/automation/winerror.h"
#include "platform/system/clock.h"
#include "platform/system/handle.h"
#include "platform/system/last_error.h"

namespace qv::sys::detail {

// A thread blocked in WaitEngine::Wait.
struct Waiter {
  std::condition_variable wake;
};

class KernelObject {
 public:
  virtual ~KernelObject() = default;
  // Both are called with the wait engine's lock held.
  virtual bool IsSignalled() const = 0;
  // The wait that reports this object takes it (resets an auto-reset
  // event, counts a semaphore down).
  virtual void Acquire() {}

 private:
  friend class WaitEngine;
  std::vector<Waiter*> waiters_;  // guarded by the wait engine's lock
};

// Adds an entry for the object; null (last error set) when the table
// cannot grow.
HANDLE InsertHandle(std::shared_ptr<KernelObject> object);
// The object of an open handle, or null with ERROR_INVALID_HANDLE.
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle);

// A named object: the existing one of that name when it is still open and
// `create` is not called; a new one from `create` otherwise. `existed`
// tells which. Null with ERROR_INVALID_HANDLE when the name belongs to an
// object of another kind.
template <class T, class Create>
std::shared_ptr<T> FindOrCreateNamed(const std::u16string& name, Create create, bool& existed);

class WaitEngine {
 public:
  static std::mutex& Mutex();
  // With the lock held, after `object` may have become signalled: wakes
  // the threads waiting on it.
  static void Signalled(KernelObject& object);
  // Wakes every waiter to re-check its objects and its deadline; used by
  // clocks whose time jumped. Takes the lock.
  static void WakeAll();
  static DWORD Wait(std::span<const std::shared_ptr<KernelObject>> objects, bool waitAll, DWORD ms,
                    Clock& clock);
};

// A handle to a new object from `create`, or, for a non-empty name, to the
// open object of that name (FindOrCreateNamed). The last error becomes
// ERROR_ALREADY_EXISTS or 0 accordingly; null when the name is taken by
// another kind of object.
template <class T, class Create>
HANDLE CreateObjectHandle(const std::u16string* name, Create create);

// Implementation details of the templates above.
std::shared_ptr<KernelObject> FindNamed(const std::u16string& name);
void RegisterNamed(const std::u16string& name, const std::shared_ptr<KernelObject>& object);
std::mutex& NamesMutex();

template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
  auto object = LookupHandle(handle);
  if (!object) return nullptr;
  auto typed = std::dynamic_pointer_cast<T>(object);
  if (!typed) ::SetLastError(ERROR_INVALID_HANDLE);
  return typed;
}

template <class T, class Create>
std::shared_ptr<T> FindOrCreateNamed(const std::u16string& name, Create create, bool& existed) {
  std::lock_guard<std::mutex> guard(NamesMutex());
  existed = false;
  if (auto found = FindNamed(name)) {
    auto typed = std::dynamic_pointer_cast<T>(found);
    if (!typed) {
      ::SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    existed = true;
    return typed;
  }
  std::shared_ptr<T> created = create();
  RegisterNamed(name, created);
  return created;
}

template <class T, class Create>
HANDLE CreateObjectHandle(const std::u16string* name, Create create) {
  std::shared_ptr<T> object;
  bool existed = false;
  if (name != nullptr && !name->empty()) {
    object = FindOrCreateNamed<T>(*name, create, existed);
    if (!object) return nullptr;
  } else {
    object = create();
  }
  HANDLE handle = InsertHandle(std::move(object));
  ::SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

}  // namespace qv::sys::detail
