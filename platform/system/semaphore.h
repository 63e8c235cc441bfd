#pragma once
// Counting semaphores: signalled while the count is above zero; each wait
// that reports one takes one from the count.
#include "platform/automation/types.h"
#include "platform/system/handle.h"
#include "platform/system/last_error.h"

// Names are process-local, as for events. Null on failure (a negative
// initial count, a maximum below 1 or an initial count above the maximum
// give ERROR_INVALID_PARAMETER).
HANDLE CreateSemaphoreW(void* securityAttributes, LONG initialCount, LONG maximumCount, LPCWSTR name);
HANDLE CreateSemaphoreA(void* securityAttributes, LONG initialCount, LONG maximumCount, const char* name);
inline HANDLE CreateSemaphore(void* securityAttributes, LONG initialCount, LONG maximumCount, LPCWSTR name) {
  return CreateSemaphoreW(securityAttributes, initialCount, maximumCount, name);
}

// Adds `releaseCount` (at least 1); fails with ERROR_TOO_MANY_POSTS and
// leaves the count unchanged when the maximum would be passed.
BOOL ReleaseSemaphore(HANDLE semaphore, LONG releaseCount, LONG* previousCount);
