#pragma once
// The project store's lock: re-entrant, and it knows whether the calling
// thread holds it. The store's members that tell subscribers let the lock go
// for each call, one level deep; a caller that already held it would keep it
// held through the call, so debug builds refuse that hold outright.
#include <atomic>
#include <cstddef>
#include <mutex>
#include <thread>

class CProjectLock {
 public:
  void lock() {
    mutex_.lock();
    Entered();
  }
  bool try_lock() {
    if (!mutex_.try_lock()) return false;
    Entered();
    return true;
  }
  void unlock() {
    if (--depth_ == 0) owner_.store(std::thread::id(), std::memory_order_relaxed);
    mutex_.unlock();
  }

  // Only the holder ever finds its own id here: a thread clears it before
  // it lets go of its last level.
  bool HeldByThisThread() const { return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id(); }

 private:
  void Entered() {
    if (depth_++ == 0) owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }

  std::recursive_mutex mutex_;
  std::size_t depth_ = 0;  // guarded by mutex_
  std::atomic<std::thread::id> owner_{};
};
