/*
 * Wraps a semaphore and an event as the waits around loading, and turns the gate's failures into
 * error 1002 with a message for each kind. Create must succeed before either is used: without a
 * handle the gate returns an error, while the event ignores Set and Reset and its Wait gives
 * false.
 */
#include "client/entities/customization/load_locks.h"

#include "client/core/errors/global_errors.h"
#include "platform/system/event.h"
#include "platform/system/semaphore.h"
#include "platform/system/wait.h"

namespace qv::customization {
namespace {

constexpr LONG kLoadLockError = 1002;

}  // namespace

HRESULT CreateLockFailed() { return Global::MakeQvError(kLoadLockError, 675u, IID_NULL, IID_NULL); }
HRESULT LockTimedOut() { return Global::MakeQvError(kLoadLockError, 679u, IID_NULL, IID_NULL); }
HRESULT ReleaseLockFailed() { return Global::MakeQvError(kLoadLockError, 678u, IID_NULL, IID_NULL); }

HRESULT LoadGate::Create() {
  // Count 1 of at most 1: the first Wait passes, a second blocks until Release, and a Release too
  // many fails with message 678.
  handle_.reset(CreateSemaphore(nullptr, 1, 1, nullptr));
  return handle_ ? S_OK : CreateLockFailed();
}

HRESULT LoadGate::Wait(DWORD ms) {
  if (!handle_) return CreateLockFailed();
  return WaitForSingleObject(handle_.get(), ms) == WAIT_OBJECT_0 ? S_OK : LockTimedOut();
}

HRESULT LoadGate::Release() {
  if (!handle_ || !ReleaseSemaphore(handle_.get(), 1, nullptr)) return ReleaseLockFailed();
  return S_OK;
}

HRESULT GroupsEvent::Create() {
  // Manual reset and signalled at the start, so waits pass until Reset, and Set frees every
  // waiter.
  handle_.reset(CreateEvent(nullptr, TRUE, TRUE, nullptr));
  return handle_ ? S_OK : CreateLockFailed();
}

void GroupsEvent::Reset() {
  if (handle_) ResetEvent(handle_.get());
}

void GroupsEvent::Set() {
  if (handle_) SetEvent(handle_.get());
}

bool GroupsEvent::Wait(DWORD ms) { return handle_ && WaitForSingleObject(handle_.get(), ms) == WAIT_OBJECT_0; }

}  // namespace qv::customization
