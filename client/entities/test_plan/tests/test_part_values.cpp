// The values the test's later parts keep with the entity.
#include <mutex>

#include "client/entities/test_plan/tests/test_entity.h"
#include "platform/locks/ranked.h"

namespace {

// One lock for every test's slots: each is held only for a pointer's swap.
qv::locks::Mutex& PartValuesLock() {
  static qv::locks::Mutex lock{qv::locks::Rank::kLeaf, "test part values"};
  return lock;
}

}  // namespace

CComPtr<IUnknown> CQvBaseBusinessProcess::PartValue(TestPartSlot slot) {
  const std::lock_guard guard(PartValuesLock());
  return partValues_[static_cast<std::size_t>(slot)];
}

CComPtr<IUnknown> CQvBaseBusinessProcess::KeepPartValue(TestPartSlot slot, IUnknown* value) {
  const std::lock_guard guard(PartValuesLock());
  CComPtr<IUnknown>& kept = partValues_[static_cast<std::size_t>(slot)];
  if (!kept) kept = value;
  return kept;
}

void CQvBaseBusinessProcess::DropPartValue(TestPartSlot slot, IUnknown* only) {
  CComPtr<IUnknown> released;  // let go after the lock: it may take its own
  const std::lock_guard guard(PartValuesLock());
  CComPtr<IUnknown>& kept = partValues_[static_cast<std::size_t>(slot)];
  if (only && kept.get() != only) return;
  released = std::move(kept);
}
