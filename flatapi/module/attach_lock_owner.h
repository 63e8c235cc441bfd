#pragma once
// The owner entity of the attachment the last successful QvAPI_FindAttachEx
// found. On servers above 920 the attachment lock exports reach the
// attachment only through it: one reference for a lock or unlock, another
// for the lock query, each used once and then let go, so a host finds the
// attachment again before each of those calls. Let go at unload too.
#include "platform/automation/dispatch.h"
#include "platform/com/com_ptr.h"
#include "platform/locks/ranked.h"

namespace qv::flatapi {

class AttachLockOwner {
 public:
  static AttachLockOwner& Instance();

  // Both references to `owner` (null empties both).
  void Keep(IDispatch* owner);
  // The reference of a lock or unlock, emptied; null when none is kept.
  CComPtr<IDispatch> TakeForLock();
  // The reference of a lock query, emptied; null when none is kept.
  CComPtr<IDispatch> TakeForQuery();
  void Forget() { Keep(nullptr); }

 private:
  CComPtr<IDispatch> Take(CComPtr<IDispatch>& slot);

  mutable qv::locks::Mutex mutex_{qv::locks::Rank::kLeaf, "flat API attachment lock owner"};
  CComPtr<IDispatch> forLock_;
  CComPtr<IDispatch> forQuery_;
};

}  // namespace qv::flatapi
