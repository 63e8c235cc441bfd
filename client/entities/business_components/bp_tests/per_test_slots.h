#pragma once
// One value a business-process test keeps beside its entity (its
// runtime-parameter cache, its shadow component, its running picture
// download), shared by every face over the entity: kept in the entity's
// own slot, so that it goes when the entity goes and never holds the
// test's project or connection after them.
//
// Locks: the entity's slots' leaf lock, held only to find, keep or drop a
// value; values let go are released after it (a COM object may take its
// own lock when it goes).
#include <memory>

#include "client/entities/test_plan/tests/test_entity.h"
#include "platform/com/com_ptr.h"

namespace bp_tests {

// The shared handle of an entity; null for an entity not held by a shared
// handle.
inline std::shared_ptr<CQvBaseBusinessProcess> SharedTest(CQvBaseBusinessProcess& test) {
  return std::static_pointer_cast<CQvBaseBusinessProcess>(test.weak_from_this().lock());
}

// The typed view of one slot: a slot only ever holds an I, stored as its
// IUnknown base.
template <class I>
class PerTestSlots {
  using T = CComPtr<I>;

 public:
  explicit PerTestSlots(TestPartSlot slot) : slot_(slot) {}

  // The value kept for the test; an empty T when none is.
  T Get(const std::shared_ptr<CQvBaseBusinessProcess>& test) const { return Typed(test->PartValue(slot_)); }
  // Keeps value for the test unless one is kept already; the one kept.
  T KeepFirst(const std::shared_ptr<CQvBaseBusinessProcess>& test, const T& value) const {
    return Typed(test->KeepPartValue(slot_, value.get()));
  }
  // Keeps value for the test when none is kept; false when one was.
  bool KeepIfNone(const std::shared_ptr<CQvBaseBusinessProcess>& test, const T& value) const {
    return KeepFirst(test, value).get() == value.get();
  }
  // Drops the test's value, whichever it is.
  void Drop(const std::shared_ptr<CQvBaseBusinessProcess>& test) const { test->DropPartValue(slot_); }
  // Drops the test's value when it is still the one given (another caller
  // may have dropped and replaced it meanwhile).
  void DropIf(const std::shared_ptr<CQvBaseBusinessProcess>& test, const T& value) const {
    if (value) test->DropPartValue(slot_, value.get());
  }

 private:
  static T Typed(const CComPtr<IUnknown>& kept) { return T(static_cast<I*>(kept.get())); }

  TestPartSlot slot_;
};

}  // namespace bp_tests
