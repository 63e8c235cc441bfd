/*
 * Keeps the process-wide tables of handles and names and runs the waits. A wait call first turns
 * its handles into shared references, then loops under one engine lock: test the objects, test the
 * deadline, register, block on the clock. Code that signals an object or moves a clock wakes the
 * registered threads, which take the lock and test again.
 */
#include "platform/system/kernel_object.h"

#include <cstdint>
#include <unordered_map>

#include "platform/automation/winerror.h"
#include "platform/system/last_error.h"
#include "platform/system/wait.h"

namespace qv::sys::detail {
namespace {

// Handle values count up in steps of 4 from 4 and are never reused, so a
// stale handle can never reach a newer object.
struct HandleTable {
  std::mutex mutex;
  std::unordered_map<std::uintptr_t, std::shared_ptr<KernelObject>> entries;
  std::uintptr_t next = 4;
};

HandleTable& Table() {
  static HandleTable* table = new HandleTable;  // outlives every static destructor
  return *table;
}

// The weak references do not keep an object open: its name is free again once the last handle and
// the last running wait let go of it.
struct NameTable {
  std::mutex mutex;
  std::unordered_map<std::u16string, std::weak_ptr<KernelObject>> names;
};

NameTable& Names() {
  static NameTable* names = new NameTable;
  return *names;
}

std::uintptr_t Key(HANDLE handle) { return reinterpret_cast<std::uintptr_t>(handle); }

}  // namespace

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
  HandleTable& table = Table();
  std::lock_guard<std::mutex> guard(table.mutex);
  // The values stop short of INVALID_HANDLE_VALUE; reaching it would take
  // 2^62 handles.
  std::uintptr_t value = table.next;
  table.next += 4;
  table.entries.emplace(value, std::move(object));
  return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
  HandleTable& table = Table();
  {
    std::lock_guard<std::mutex> guard(table.mutex);
    auto it = table.entries.find(Key(handle));
    if (it != table.entries.end()) return it->second;
  }
  ::SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

std::mutex& NamesMutex() { return Names().mutex; }

// The caller must hold NamesMutex, as FindOrCreateNamed does across lookup and registration, so
// that two threads cannot both create the same name.
std::shared_ptr<KernelObject> FindNamed(const std::u16string& name) {
  auto& names = Names().names;
  auto it = names.find(name);
  if (it == names.end()) return nullptr;
  auto object = it->second.lock();
  if (!object) names.erase(it);
  return object;
}

void RegisterNamed(const std::u16string& name, const std::shared_ptr<KernelObject>& object) {
  auto& names = Names().names;
  // Drop names of objects that are gone so that the table does not grow
  // with every short-lived named event.
  for (auto it = names.begin(); it != names.end();) {
    it = it->second.expired() ? names.erase(it) : std::next(it);
  }
  names[name] = object;
}

std::mutex& WaitEngine::Mutex() {
  static std::mutex* mutex = new std::mutex;
  return *mutex;
}

namespace {

// Every thread blocked in a wait, for clocks whose time jumped; guarded by
// the engine lock.
std::vector<Waiter*>& AllWaiters() {
  static std::vector<Waiter*>* waiters = new std::vector<Waiter*>;
  return *waiters;
}

// Fills the gap with the last element, so order is not kept. One call drops one occurrence: a wait
// that lists an object twice registers twice and is removed twice.
void Remove(std::vector<Waiter*>& waiters, Waiter* waiter) {
  for (auto it = waiters.begin(); it != waiters.end(); ++it) {
    if (*it == waiter) {
      *it = waiters.back();
      waiters.pop_back();
      return;
    }
  }
}

}  // namespace

void WaitEngine::Signalled(KernelObject& object) {
  for (Waiter* waiter : object.waiters_) waiter->wake.notify_one();
}

// A clock must change its time before calling this, or a woken thread would see the old time and
// block again. The mutex is not recursive, so a caller must not already hold the engine lock.
void WaitEngine::WakeAll() {
  std::lock_guard<std::mutex> guard(Mutex());
  for (Waiter* waiter : AllWaiters()) waiter->wake.notify_one();
}

DWORD WaitEngine::Wait(std::span<const std::shared_ptr<KernelObject>> objects, bool waitAll, DWORD ms,
                       Clock& clock) {
  // Held from the first test until BlockUntil gives it up, so no signal can slip in between
  // finding an object unsignalled and blocking. Being declared before the registration, it is
  // released after it, which puts the deregistration under the lock.
  std::unique_lock<std::mutex> lock(Mutex());
  const bool infinite = ms == INFINITE;
  const Clock::TimePoint deadline =
      infinite ? Clock::TimePoint::max() : clock.Now() + std::chrono::milliseconds(ms);
  Waiter self;
  bool registered = false;
  // Deregisters on every way out; the objects outlive the wait (the caller
  // holds them).
  struct Registration {
    std::span<const std::shared_ptr<KernelObject>> objects;
    Waiter* waiter;
    bool& registered;
    ~Registration() {
      if (!registered) return;
      for (const auto& object : objects) Remove(object->waiters_, waiter);
      Remove(AllWaiters(), waiter);
    }
  } registration{objects, &self, registered};
  for (;;) {
    // Nothing is taken until all objects are signalled at the same moment, so a partly met wait
    // takes nothing from other threads.
    if (waitAll) {
      bool all = true;
      for (const auto& object : objects) all = all && object->IsSignalled();
      if (all) {
        for (const auto& object : objects) object->Acquire();
        return WAIT_OBJECT_0;
      }
    } else {
      // The lowest signalled index wins: with objects 1 and 2 of three signalled, 1 is taken, 2
      // stays signalled and the result is WAIT_OBJECT_0 + 1.
      for (std::size_t i = 0; i < objects.size(); ++i) {
        if (objects[i]->IsSignalled()) {
          objects[i]->Acquire();
          return WAIT_OBJECT_0 + static_cast<DWORD>(i);
        }
      }
    }
    // Tested after the objects, so a signal wins over a deadline that has already passed, and a
    // zero time-out polls once without registering.
    if (!infinite && (ms == 0 || clock.Now() >= deadline)) return WAIT_TIMEOUT;
    if (!registered) {
      for (const auto& object : objects) object->waiters_.push_back(&self);
      AllWaiters().push_back(&self);
      registered = true;
    }
    clock.BlockUntil(lock, self.wake, deadline);
  }
}

}  // namespace qv::sys::detail

BOOL CloseHandle(HANDLE handle) {
  using namespace qv::sys::detail;
  std::shared_ptr<KernelObject> released;  // destroyed outside the table lock
  {
    HandleTable& table = Table();
    std::lock_guard<std::mutex> guard(table.mutex);
    auto it = table.entries.find(Key(handle));
    if (it == table.entries.end()) {
      ::SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    // The reference leaves the entry before the erase, because an object whose destructor closed
    // another handle under the table lock would deadlock.
    released = std::move(it->second);
    table.entries.erase(it);
  }
  return TRUE;
}

namespace qv::sys {

// With 4 open and 8 the next value, duplicating 4 returns 8; closing 4 then leaves the object
// reachable through 8.
HANDLE DuplicateHandle(HANDLE source) {
  auto object = detail::LookupHandle(source);
  if (!object) return nullptr;
  return detail::InsertHandle(std::move(object));
}

}  // namespace qv::sys

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms) {
  if (handles == nullptr) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  return qv::sys::WaitForObjects(std::span<const HANDLE>(handles, count), waitAll != FALSE, ms,
                                 qv::sys::SystemClock());
}

DWORD WaitForSingleObject(HANDLE handle, DWORD ms) {
  return qv::sys::WaitForObjects(std::span<const HANDLE>(&handle, 1), false, ms, qv::sys::SystemClock());
}

namespace qv::sys {

DWORD WaitForObjects(std::span<const HANDLE> handles, bool waitAll, DWORD ms, Clock& clock) {
  if (handles.empty() || handles.size() > MAXIMUM_WAIT_OBJECTS) {
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<std::shared_ptr<detail::KernelObject>> objects;
  objects.reserve(handles.size());
  for (HANDLE handle : handles) {
    auto object = detail::LookupHandle(handle);
    if (!object) return WAIT_FAILED;
    // Compares objects, not handle values, so a duplicated handle counts as a repeat. Wait tests
    // all objects before taking them and would acquire a repeated one twice.
    if (waitAll) {
      for (const auto& earlier : objects) {
        if (earlier == object) {
          ::SetLastError(ERROR_INVALID_PARAMETER);
          return WAIT_FAILED;
        }
      }
    }
    objects.push_back(std::move(object));
  }
  return detail::WaitEngine::Wait(objects, waitAll, ms, clock);
}

}  // namespace qv::sys
