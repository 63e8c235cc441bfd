#pragma once
// One value a business-process test keeps beside its entity (its
// runtime-parameter cache, its shadow component, its running picture
// download), shared by every face over the
// entity and gone with it: a table keyed by the entity, whose entries of
// entities that are gone are dropped on the next keep.
//
// Locks: the table's own, a leaf held only to find, keep or drop a value;
// values let go are released after it (a COM object may take its own lock
// when it goes).
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "client/entities/test_plan/tests/test_entity.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"

namespace bp_tests {

// The shared handle of an entity, for the table's key; null for an entity
// not held by a shared handle.
inline std::shared_ptr<CQvBaseBusinessProcess> SharedTest(CQvBaseBusinessProcess& test) {
  return std::static_pointer_cast<CQvBaseBusinessProcess>(test.weak_from_this().lock());
}

template <class I>
class PerTestSlots {
  using T = CComPtr<I>;

 public:
  explicit PerTestSlots(const char* lockName) : lock_(qv::locks::Rank::kLeaf, lockName) {}

  // The value kept for the test; an empty T when none is.
  T Get(const std::shared_ptr<CQvBaseBusinessProcess>& test) {
    const std::lock_guard guard(lock_);
    const auto found = values_.find(test);
    return found == values_.end() ? T() : found->second;
  }
  // Keeps value for the test unless one is kept already; the one kept.
  T KeepFirst(const std::shared_ptr<CQvBaseBusinessProcess>& test, const T& value) {
    std::vector<T> released;
    const std::lock_guard guard(lock_);
    DropGoneLocked(released);
    T& kept = values_[test];
    if (!kept) kept = value;
    return kept;
  }
  // Keeps value for the test in place of any kept; false when one was.
  bool KeepIfNone(const std::shared_ptr<CQvBaseBusinessProcess>& test, const T& value) {
    std::vector<T> released;
    const std::lock_guard guard(lock_);
    DropGoneLocked(released);
    T& kept = values_[test];
    if (kept) return false;
    kept = value;
    return true;
  }
  // Drops the test's value, whichever it is.
  void Drop(const std::shared_ptr<CQvBaseBusinessProcess>& test) {
    T released;
    const std::lock_guard guard(lock_);
    const auto found = values_.find(test);
    if (found == values_.end()) return;
    released = std::move(found->second);
    values_.erase(found);
  }
  // Drops the test's value when it is still the one given (another caller
  // may have dropped and replaced it meanwhile).
  void DropIf(const std::shared_ptr<CQvBaseBusinessProcess>& test, const T& value) {
    T released;
    const std::lock_guard guard(lock_);
    const auto found = values_.find(test);
    if (found == values_.end() || found->second.get() != value.get()) return;
    released = std::move(found->second);
    values_.erase(found);
  }

 private:
  void DropGoneLocked(std::vector<T>& released) {
    for (auto it = values_.begin(); it != values_.end();) {
      if (!it->first.expired()) {
        ++it;
        continue;
      }
      released.push_back(std::move(it->second));
      it = values_.erase(it);
    }
  }

  qv::locks::Mutex lock_;
  std::map<std::weak_ptr<CQvBaseBusinessProcess>, T, std::owner_less<>> values_;
};

}  // namespace bp_tests
