#pragma once
// A value of the session that entity and factory threads read while the
// connection may replace it (connect, login, disconnect). Readers take a
// snapshot: a counted reference that stays valid, and unchanged, however
// long they hold it, whatever the connection does meanwhile.
//
// The lock is a leaf: held only while the reference is copied or swapped.
// What a swap lets go is destroyed after the lock, since the last reference
// may run a destructor that reaches for other locks.
#include <memory>
#include <mutex>
#include <utility>
#include "platform/locks/ranked.h"

template <class T>
class CSharedSlot {
 public:
  CSharedSlot() = default;
  CSharedSlot(const CSharedSlot&) = delete;
  CSharedSlot& operator=(const CSharedSlot&) = delete;

  std::shared_ptr<T> Get() const {
    const std::lock_guard guard(lock_);
    return value_;
  }
  explicit operator bool() const { return Get() != nullptr; }

  // Puts `value` in and answers what was there.
  std::shared_ptr<T> Exchange(std::shared_ptr<T> value) {
    const std::lock_guard guard(lock_);
    value_.swap(value);
    return value;
  }
  CSharedSlot& operator=(std::shared_ptr<T> value) {
    Exchange(std::move(value));
    return *this;
  }
  void Reset() { Exchange(nullptr); }

 private:
  mutable qv::locks::Mutex lock_{qv::locks::Rank::kLeafInner, "session slot"};
  std::shared_ptr<T> value_;
};

// A small value (a text) read by any thread and written by the connection:
// copied in and out under a leaf lock, so no reader sees half a change.
template <class T>
class CGuardedValue {
 public:
  CGuardedValue() = default;
  CGuardedValue(const CGuardedValue&) = delete;
  CGuardedValue& operator=(const CGuardedValue&) = delete;

  T Get() const {
    const std::lock_guard guard(lock_);
    return value_;
  }
  operator T() const { return Get(); }  // NOLINT(google-explicit-constructor): reads as the value it holds
  CGuardedValue& operator=(T value) {
    {
      const std::lock_guard guard(lock_);
      std::swap(value_, value);  // the old value goes after the lock
    }
    return *this;
  }

 private:
  mutable qv::locks::Mutex lock_{qv::locks::Rank::kLeafInner, "session slot"};
  T value_{};
};
