#pragma once
// Re-entrant locks: the owning thread may enter again and must leave as
// often as it entered. A lock knows whether the calling thread holds it, so
// that code which must not call out under it can tell.
#include <atomic>
#include <cstddef>
#include <mutex>
#include <thread>

#include "platform/automation/types.h"

namespace qv::sys {

class CriticalSection {
 public:
  CriticalSection() = default;
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter() {
    mutex_.lock();
    Entered();
  }
  bool TryEnter() {
    if (!mutex_.try_lock()) return false;
    Entered();
    return true;
  }
  void Leave() {
    if (--depth_ == 0) owner_.store(std::thread::id(), std::memory_order_relaxed);
    mutex_.unlock();
  }

  // Only the holder ever finds its own id here: a thread clears it before
  // it lets go of its last level.
  bool HeldByThisThread() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

  // Lockable, so std::lock_guard and std::unique_lock work as well.
  void lock() { Enter(); }
  bool try_lock() { return TryEnter(); }
  void unlock() { Leave(); }

 private:
  void Entered() {
    if (depth_++ == 0) owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }

  std::recursive_mutex mutex_;
  std::size_t depth_ = 0;  // guarded by mutex_
  std::atomic<std::thread::id> owner_{};
};

// Holds a critical section for a scope: this one, or a ranked one
// (qv::locks::CriticalSection), whichever it is given.
template <class Section = CriticalSection>
class CriticalSectionLock {
 public:
  explicit CriticalSectionLock(Section& cs) : cs_(cs) { cs_.Enter(); }
  ~CriticalSectionLock() { cs_.Leave(); }
  CriticalSectionLock(const CriticalSectionLock&) = delete;
  CriticalSectionLock& operator=(const CriticalSectionLock&) = delete;

 private:
  Section& cs_;
};

}  // namespace qv::sys

// The C form. The structure only points at its lock, which Initialize
// creates and Delete destroys; entering one that was never initialised (or
// was deleted) is a programming error.
struct CRITICAL_SECTION {
  qv::sys::CriticalSection* lock = nullptr;
};
using LPCRITICAL_SECTION = CRITICAL_SECTION*;

void InitializeCriticalSection(CRITICAL_SECTION* cs);
// The spin count is accepted for callers that pass one; the lock adapts its
// spinning by itself. Always TRUE.
BOOL InitializeCriticalSectionAndSpinCount(CRITICAL_SECTION* cs, DWORD spinCount);
void EnterCriticalSection(CRITICAL_SECTION* cs);
BOOL TryEnterCriticalSection(CRITICAL_SECTION* cs);
void LeaveCriticalSection(CRITICAL_SECTION* cs);
void DeleteCriticalSection(CRITICAL_SECTION* cs);
