/*
 * Guards the process's single transfer: a claimed flag, its storage and its end check, each read
 * and changed under one mutex. A caller claims first, then hands in the storage and the check;
 * ending resets all three in one step.
 */
#include "flatapi/transfers/storage_slot.h"

#include <mutex>
#include <utility>

namespace qv::flatapi {

StorageSlot& StorageSlot::Instance() {
  static StorageSlot slot;
  return slot;
}

bool StorageSlot::Claim() {
  std::lock_guard guard(mutex_);
  if (claimed_) return false;
  claimed_ = true;
  return true;
}

void StorageSlot::Hold(IDispatch* storage) {
  // Declared outside the locked block, so a replaced storage is released only after the mutex is
  // free.
  CComPtr<IDispatch> earlier;
  {
    std::lock_guard guard(mutex_);
    earlier = std::exchange(storage_, CComPtr<IDispatch>(storage));
  }
}

bool StorageSlot::Busy() const {
  std::lock_guard guard(mutex_);
  return claimed_;
}

CComPtr<IDispatch> StorageSlot::Storage() const {
  std::lock_guard guard(mutex_);
  return storage_;
}

void StorageSlot::CheckAtEnd(EndCheck check) {
  std::lock_guard guard(mutex_);
  endCheck_ = std::move(check);
}

// Returns a copy, so the check runs without the lock held.
StorageSlot::EndCheck StorageSlot::EndCheckOf(IDispatch* storage) const {
  std::lock_guard guard(mutex_);
  return claimed_ && storage_.get() == storage ? endCheck_ : EndCheck();
}

void StorageSlot::End() {
  CComPtr<IDispatch> ended;
  {
    std::lock_guard guard(mutex_);
    claimed_ = false;
    ended = std::exchange(storage_, CComPtr<IDispatch>());
    endCheck_ = nullptr;
  }
}

void StorageSlot::EndTransferOf(IDispatch* storage) {
  CComPtr<IDispatch> ended;
  {
    std::lock_guard guard(mutex_);
    // A late second call finds the slot idle or holding another storage and changes nothing.
    if (!claimed_ || storage_.get() != storage) return;
    claimed_ = false;
    ended = std::exchange(storage_, CComPtr<IDispatch>());
    endCheck_ = nullptr;
  }
}

}  // namespace qv::flatapi
