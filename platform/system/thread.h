#pragma once
// Threads. A thread handle is a wait object that becomes signalled when the
// thread's function has returned; the exit code is its return value. Stop is
// cooperative: a thread is asked to stop and ends by returning (there is no
// way to kill a thread). Closing the last handle of a thread whose function
// has returned waits for the thread's exit to finish, so nothing of it runs
// on once its owner is gone; a handle closed earlier leaves it to end alone.
#include <cstddef>
#include <functional>
#include <stop_token>

#include "platform/automation/types.h"
#include "platform/system/handle.h"

using LPTHREAD_START_ROUTINE = DWORD (*)(void* parameter);

constexpr DWORD CREATE_SUSPENDED = 0x00000004;
constexpr DWORD STILL_ACTIVE = 259;

// Starts `start(parameter)` on a new thread. With CREATE_SUSPENDED the
// function does not run until ResumeThread. The stack size and security
// attributes are not used. The new thread's id goes to *threadId when given
// (only then does the creator wait for the thread to start running).
// Null on failure, with the last error set.
HANDLE CreateThread(void* securityAttributes, std::size_t stackSize, LPTHREAD_START_ROUTINE start,
                    void* parameter, DWORD creationFlags, DWORD* threadId);

// Lets a suspended thread run. Returns the previous suspend count (1 for a
// thread created suspended, 0 for a running one), (DWORD)-1 on failure.
DWORD ResumeThread(HANDLE thread);

// STILL_ACTIVE while the thread runs, then its function's return value.
BOOL GetExitCodeThread(HANDLE thread, DWORD* exitCode);

// The kernel's id of the calling thread: stable for the thread's life and
// unique among the live threads of the machine.
DWORD GetCurrentThreadId();

namespace qv::sys {

using ThreadFunction = std::function<DWORD(std::stop_token)>;

// Starts `fn` on a new thread; the token reports RequestThreadStop.
HANDLE StartThread(ThreadFunction fn, DWORD creationFlags = 0, DWORD* threadId = nullptr);

// Asks the thread to stop: its token reports stop_requested() from now on,
// and callbacks registered on the token run. FALSE for a handle that is not
// an open thread handle.
BOOL RequestThreadStop(HANDLE thread);

// The id of the thread behind a handle, once the thread has started running
// (0 with the last error set when the handle is not an open thread handle).
DWORD GetThreadId(HANDLE thread);

}  // namespace qv::sys
