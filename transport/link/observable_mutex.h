#pragma once
// A mutex that tells whether a thread is waiting for it. A test that holds
// the lock of an object can then learn, without timing, that a call on
// another thread has come to the lock and waits there, and that it reads or
// writes what the lock guards only after the test lets go.
//
// The uncontended path is one try_lock; a waiting thread counts itself
// under a second, small lock before it blocks.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "platform/locks/ranked.h"

namespace qv::transport {

class ObservableMutex {
 public:
  ObservableMutex(qv::locks::Rank rank, const char* name) : mutex_(rank, name) {}
  ObservableMutex(const ObservableMutex&) = delete;
  ObservableMutex& operator=(const ObservableMutex&) = delete;

  void lock() {
    if (mutex_.try_lock()) return;
    {
      std::lock_guard count(countMutex_);
      ++waiting_;
    }
    waitingChanged_.notify_all();
    mutex_.lock();
    {
      std::lock_guard count(countMutex_);
      --waiting_;
    }
    waitingChanged_.notify_all();
  }
  bool try_lock() { return mutex_.try_lock(); }
  void unlock() { mutex_.unlock(); }

  // True once at least `count` threads wait for the lock; false when they
  // do not within `limit` (real time).
  bool AwaitWaiting(std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(countMutex_);
    return waitingChanged_.wait_for(lock, limit, [&] { return waiting_ >= count; });
  }

 private:
  qv::locks::Mutex mutex_;
  // Taken by a thread on its way to wait for mutex_, whatever it holds.
  mutable qv::locks::Mutex countMutex_{qv::locks::Rank::kInnermost, "observable mutex waiters"};
  mutable std::condition_variable_any waitingChanged_;
  std::size_t waiting_ = 0;
};

}  // namespace qv::transport
