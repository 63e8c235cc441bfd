#pragma once
// The lock-order checker of builds configured with QV_LOCK_CHECK (the
// sanitizer build): each thread keeps the locks it holds, with their ranks
// and where it took them. Taking a lock whose rank does not come after every
// held one's aborts at once, naming both locks and both places. Without the
// checker the ranked locks call none of this.
#include "platform/locks/rank.h"

#ifndef QV_LOCK_CHECK
#define QV_LOCK_CHECK 0
#endif

namespace qv::locks {

// What a held or wanted lock is: the object's address tells re-entry.
struct LockIdentity {
  const void* lock;
  Rank rank;
  const char* name;
};

namespace checker {

// Before a thread waits for `lock`: aborts unless it may wait for it now.
void Taking(const LockIdentity& lock);
// Once the thread holds `lock` (after a wait or a successful try).
void Took(const LockIdentity& lock);
// Once the thread let go of one level of `lock`.
void Released(const void* lock);

// How many locks the calling thread holds (re-entry counts once).
int HeldCount();

}  // namespace checker

// Aborts when the calling thread holds a lock whose rank never stays held
// across a server call or an event to the sinks; `what` names the call. Does
// nothing without the checker.
void AssertMayCallOut(const char* what);

}  // namespace qv::locks
