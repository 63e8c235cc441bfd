#pragma once
// Waiting for events, semaphores and thread ends, with time-outs measured on
// the process-wide clock (or a clock handed in).
#include <span>

#include "platform/automation/types.h"
#include "platform/system/clock.h"
#include "platform/system/handle.h"

#ifndef INFINITE
#define INFINITE 0xFFFFFFFFu
#endif

constexpr DWORD WAIT_OBJECT_0 = 0x00000000;
constexpr DWORD WAIT_ABANDONED = 0x00000080;  // never returned: there are no mutexes here
constexpr DWORD WAIT_ABANDONED_0 = WAIT_ABANDONED;
constexpr DWORD WAIT_TIMEOUT = 0x00000102;
constexpr DWORD WAIT_FAILED = 0xFFFFFFFFu;
constexpr DWORD MAXIMUM_WAIT_OBJECTS = 64;

// WAIT_OBJECT_0 when the object was signalled (an auto-reset event or a
// semaphore is taken by this wait), WAIT_TIMEOUT after `ms` milliseconds,
// WAIT_FAILED with the last error set for a handle that is not open.
DWORD WaitForSingleObject(HANDLE handle, DWORD ms);

// Wait-any (waitAll false): WAIT_OBJECT_0 + i for the lowest index i that is
// signalled; only that object is taken. Wait-all: WAIT_OBJECT_0 once every
// object is signalled at the same moment; all are taken together, and
// none is taken while any is missing. WAIT_FAILED with
// ERROR_INVALID_PARAMETER for a count of 0 or above MAXIMUM_WAIT_OBJECTS or
// for the same object twice in a wait-all, ERROR_INVALID_HANDLE for a handle
// that is not open.
DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms);

namespace qv::sys {

// The same waits on a given clock, for components that were handed one.
DWORD WaitForObjects(std::span<const HANDLE> handles, bool waitAll, DWORD ms, Clock& clock);

}  // namespace qv::sys
