/*
 * Holds two separate references to one owner object for the whole process, set together by Keep
 * and each handed out once.
 */
#include "flatapi/module/attach_lock_owner.h"

#include <mutex>
#include <utility>

namespace qv::flatapi {

AttachLockOwner& AttachLockOwner::Instance() {
  static AttachLockOwner owner;
  return owner;
}

void AttachLockOwner::Keep(IDispatch* owner) {
  CComPtr<IDispatch> lock(owner);
  CComPtr<IDispatch> query(owner);
  {
    std::lock_guard<qv::locks::Mutex> hold(mutex_);
    // After the swap the locals hold the old references, so a Release that runs foreign code
    // cannot meet the held mutex.
    std::swap(forLock_, lock);
    std::swap(forQuery_, query);
  }
  // The earlier references are released here, outside the lock.
}

CComPtr<IDispatch> AttachLockOwner::Take(CComPtr<IDispatch>& slot) {
  CComPtr<IDispatch> taken;
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  // The local starts out null, so the swap also empties the slot; a second Take gives null until
  // the next Keep.
  std::swap(taken, slot);
  return taken;
}

CComPtr<IDispatch> AttachLockOwner::TakeForLock() { return Take(forLock_); }
CComPtr<IDispatch> AttachLockOwner::TakeForQuery() { return Take(forQuery_); }

}  // namespace qv::flatapi
