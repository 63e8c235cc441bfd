#pragma once
// Events: a manual-reset event stays signalled until ResetEvent and releases
// every waiter; an auto-reset event releases exactly one waiter and is
// reset by the wait that reports it.
#include "platform/automation/types.h"
#include "platform/system/handle.h"

// Names are process-local: creating an event under a name that an open
// event already has gives a new handle to that event (the flags are then
// ignored) and sets the last error to ERROR_ALREADY_EXISTS; otherwise the
// last error is 0. A null or empty name creates a private event. The
// security attributes are not used. Null on failure.
HANDLE CreateEventW(void* securityAttributes, BOOL manualReset, BOOL initialState, LPCWSTR name);
HANDLE CreateEventA(void* securityAttributes, BOOL manualReset, BOOL initialState, const char* name);
inline HANDLE CreateEvent(void* securityAttributes, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  return CreateEventW(securityAttributes, manualReset, initialState, name);
}

BOOL SetEvent(HANDLE event);
BOOL ResetEvent(HANDLE event);
