#pragma once
// The customization's load locks. A gate is a semaphore of count 1: one
// holder at a time, released by any thread (the load lock is taken by the
// caller that starts a background load and given back by the worker). The
// groups event lets the background "Users" load wait for the foreground
// "Groups". Waits are bounded by the wait limit (wait_limit.h) and measured
// on the process clock.
#include "platform/automation/hresult.h"
#include "platform/automation/types.h"
#include "platform/system/handle.h"

namespace qv::customization {

// Product errors of the load locks (code 1002).
HRESULT CreateLockFailed();   // message 675
HRESULT LockTimedOut();       // message 679
HRESULT ReleaseLockFailed();  // message 678

class LoadGate {
 public:
  // Free; CreateLockFailed when the semaphore cannot be made.
  HRESULT Create();
  // S_OK once taken; LockTimedOut after `ms`.
  HRESULT Wait(DWORD ms);
  // ReleaseLockFailed when the gate was not taken.
  HRESULT Release();
  bool Created() const { return static_cast<bool>(handle_); }

 private:
  qv::sys::UniqueHandle handle_;
};

class GroupsEvent {
 public:
  HRESULT Create();  // set, so that nothing waits before a load starts
  void Reset();
  void Set();
  // True when set within `ms`.
  bool Wait(DWORD ms);

 private:
  qv::sys::UniqueHandle handle_;
};

}  // namespace qv::customization
