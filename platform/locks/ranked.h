#pragma once
// Ranked locks: the mutex kinds in use (plain, re-entrant, shared) and the
// platform's critical sections, each constructed with its rank and a name.
// Without the checker a ranked lock is its mutex and nothing more; with it
// (QV_LOCK_CHECK), every wait, take and release goes past the checker.
//
//   qv::locks::Mutex lock_{qv::locks::Rank::kLeaf, "search options"};
//   std::lock_guard guard(lock_);
//
// A condition variable waits on one with std::condition_variable_any.
#include <mutex>
#include <shared_mutex>

#include "platform/locks/checker.h"
#include "platform/locks/rank.h"
#include "platform/system/critical_section.h"

namespace qv::locks {

// What a lock keeps of its rank: everything with the checker, nothing
// without.
class RankMark {
 public:
  constexpr RankMark(Rank rank, const char* name) noexcept
#if QV_LOCK_CHECK
      : rank_(rank), name_(name)
#endif
  {
    (void)rank;
    (void)name;
  }

  // For a lock whose owner learns its rank after the lock is made (a
  // component object's lock, ranked by its class).
  void Assign(Rank rank, const char* name) noexcept {
#if QV_LOCK_CHECK
    rank_ = rank;
    name_ = name;
#else
    (void)rank;
    (void)name;
#endif
  }

#if QV_LOCK_CHECK
  void Taking(const void* lock) const { checker::Taking({lock, rank_, name_}); }
  void Took(const void* lock) const { checker::Took({lock, rank_, name_}); }
  static void Released(const void* lock) { checker::Released(lock); }
  Rank rank() const { return rank_; }
  const char* name() const { return name_; }

 private:
  Rank rank_;
  const char* name_;
#else
  void Taking(const void*) const {}
  void Took(const void*) const {}
  static void Released(const void*) {}
#endif
};

// A plain or re-entrant mutex with a rank.
template <class M>
class RankedMutex {
 public:
  constexpr RankedMutex(Rank rank, const char* name) noexcept : mark_(rank, name) {}
  RankedMutex(const RankedMutex&) = delete;
  RankedMutex& operator=(const RankedMutex&) = delete;

  void lock() {
    mark_.Taking(this);
    mutex_.lock();
    mark_.Took(this);
  }
  bool try_lock() {
    if (!mutex_.try_lock()) return false;
    mark_.Took(this);
    return true;
  }
  void unlock() {
    RankMark::Released(this);
    mutex_.unlock();
  }

  void AssignRank(Rank rank, const char* name) noexcept { mark_.Assign(rank, name); }

 private:
  M mutex_;
  [[no_unique_address]] RankMark mark_;
};

using Mutex = RankedMutex<std::mutex>;
using RecursiveMutex = RankedMutex<std::recursive_mutex>;

// A shared mutex with a rank; shared holds are ranked as exclusive ones.
class SharedMutex {
 public:
  constexpr SharedMutex(Rank rank, const char* name) noexcept : mark_(rank, name) {}
  SharedMutex(const SharedMutex&) = delete;
  SharedMutex& operator=(const SharedMutex&) = delete;

  void lock() {
    mark_.Taking(this);
    mutex_.lock();
    mark_.Took(this);
  }
  bool try_lock() {
    if (!mutex_.try_lock()) return false;
    mark_.Took(this);
    return true;
  }
  void unlock() {
    RankMark::Released(this);
    mutex_.unlock();
  }
  void lock_shared() {
    mark_.Taking(this);
    mutex_.lock_shared();
    mark_.Took(this);
  }
  bool try_lock_shared() {
    if (!mutex_.try_lock_shared()) return false;
    mark_.Took(this);
    return true;
  }
  void unlock_shared() {
    RankMark::Released(this);
    mutex_.unlock_shared();
  }

 private:
  std::shared_mutex mutex_;
  [[no_unique_address]] RankMark mark_;
};

// The platform's re-entrant critical section with a rank; it knows whether
// the calling thread holds it.
class CriticalSection {
 public:
  constexpr CriticalSection(Rank rank, const char* name) noexcept : mark_(rank, name) {}
  CriticalSection(const CriticalSection&) = delete;
  CriticalSection& operator=(const CriticalSection&) = delete;

  void Enter() {
    mark_.Taking(this);
    section_.Enter();
    mark_.Took(this);
  }
  bool TryEnter() {
    if (!section_.TryEnter()) return false;
    mark_.Took(this);
    return true;
  }
  void Leave() {
    RankMark::Released(this);
    section_.Leave();
  }
  bool HeldByThisThread() const { return section_.HeldByThisThread(); }

  void lock() { Enter(); }
  bool try_lock() { return TryEnter(); }
  void unlock() { Leave(); }

 private:
  sys::CriticalSection section_;
  [[no_unique_address]] RankMark mark_;
};

}  // namespace qv::locks
