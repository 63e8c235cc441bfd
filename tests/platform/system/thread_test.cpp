/*
 * Exercises threads behind Win32-style handles, from start, suspension and cooperative stop to
 * exit code, id and closing, and then the re-entrant critical section. Events hold a thread at a
 * known point, so states such as "still running" are checked without sleeping or guessing at
 * timing. Thread functions capture raw handle values while the test keeps ownership, so an event
 * has to stay open until the thread is done with it.
 */
#include <atomic>
#include <mutex>
#include <set>
#include <thread>

#include <gtest/gtest.h>

#include "platform/system/critical_section.h"
#include "platform/system/event.h"
#include "platform/system/thread.h"
#include "platform/system/wait.h"

namespace {

using qv::sys::UniqueHandle;

// The pointer carries a plain number, never an address to read; the conversion keeps its low 32
// bits as the exit code.
DWORD ReturnParameter(void* parameter) { return static_cast<DWORD>(reinterpret_cast<std::uintptr_t>(parameter)); }

TEST(Thread, ExitCodeIsStillActiveUntilTheFunctionReturns) {
  // Manual-reset, so the signal stays set even if it comes before the thread begins to wait.
  UniqueHandle go(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  HANDLE goHandle = go.get();
  UniqueHandle t(qv::sys::StartThread([goHandle](std::stop_token) {
    WaitForSingleObject(goHandle, INFINITE);
    return DWORD{42};
  }));
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(t.get(), &code));
  // Certain rather than a race: the thread cannot return before the event is set below.
  EXPECT_EQ(code, STILL_ACTIVE);
  SetEvent(goHandle);
  ASSERT_EQ(WaitForSingleObject(t.get(), INFINITE), WAIT_OBJECT_0);
  ASSERT_TRUE(GetExitCodeThread(t.get(), &code));
  EXPECT_EQ(code, 42u);
}

TEST(Thread, SuspendedThreadRunsOnlyAfterResume) {
  std::atomic<bool> ran{false};
  UniqueHandle t(qv::sys::StartThread(
      [&](std::stop_token) {
        ran = true;
        return DWORD{0};
      },
      CREATE_SUSPENDED));
  ASSERT_TRUE(t);
  // A zero time-out only looks at the state, so the suspended thread is seen as not ended without
  // blocking the test.
  EXPECT_EQ(WaitForSingleObject(t.get(), 0), WAIT_TIMEOUT);
  EXPECT_FALSE(ran.load());
  // The result is the suspend count before the call: 1 for the thread created suspended, and 0
  // below once it has ended.
  EXPECT_EQ(ResumeThread(t.get()), 1u);
  ASSERT_EQ(WaitForSingleObject(t.get(), INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(ran.load());
  EXPECT_EQ(ResumeThread(t.get()), 0u);
}

TEST(Thread, PlainStartRoutineGetsItsParameter) {
  DWORD id = 0;
  UniqueHandle t(CreateThread(nullptr, 0, ReturnParameter, reinterpret_cast<void*>(std::uintptr_t{77}), 0, &id));
  ASSERT_TRUE(t);
  EXPECT_NE(id, 0u);
  // The id written by CreateThread and the one looked up through the handle must agree.
  EXPECT_EQ(qv::sys::GetThreadId(t.get()), id);
  ASSERT_EQ(WaitForSingleObject(t.get(), INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(t.get(), &code));
  EXPECT_EQ(code, 77u);
}

TEST(Thread, StopIsCooperative) {
  UniqueHandle stopped(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  HANDLE stoppedHandle = stopped.get();
  UniqueHandle t(qv::sys::StartThread([stoppedHandle](std::stop_token token) {
    // The callback turns the stop request into a signal the blocked wait can see. If the stop was
    // requested before this line, the constructor runs the callback at once, so the wake-up is not
    // lost.
    std::stop_callback wake(token, [stoppedHandle] { SetEvent(stoppedHandle); });
    WaitForSingleObject(stoppedHandle, INFINITE);
    // 7 can only come from a requested stop, which sets it apart from a wait that ended for
    // another reason.
    return DWORD{token.stop_requested() ? 7u : 0u};
  }));
  EXPECT_EQ(WaitForSingleObject(t.get(), 0), WAIT_TIMEOUT);
  ASSERT_TRUE(qv::sys::RequestThreadStop(t.get()));
  ASSERT_EQ(WaitForSingleObject(t.get(), INFINITE), WAIT_OBJECT_0);
  DWORD code = 0;
  GetExitCodeThread(t.get(), &code);
  EXPECT_EQ(code, 7u);
}

TEST(Thread, ClosingTheLastHandleLeavesTheThreadRunning) {
  UniqueHandle go(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  UniqueHandle done(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  HANDLE goHandle = go.get(), doneHandle = done.get();
  HANDLE t = qv::sys::StartThread([goHandle, doneHandle](std::stop_token) {
    WaitForSingleObject(goHandle, INFINITE);
    SetEvent(doneHandle);
    return DWORD{0};
  });
  // The thread may still be waiting for `go` here, so closing must neither stop it nor wait for
  // it; only `done` can show afterwards that it ran on.
  ASSERT_TRUE(CloseHandle(t));
  SetEvent(goHandle);
  EXPECT_EQ(WaitForSingleObject(doneHandle, INFINITE), WAIT_OBJECT_0);
}

// A thread still in its exit (thread-local destructors) once its function
// returned must be gone when its owner closes the handle: what the exit
// touches may be freed next, and a process must not end with it running.
std::atomic<int> g_exitsFinished{0};
struct SlowExit {
  ~SlowExit() {
    // Long enough that a waiter not held back would get past it first.
    volatile unsigned spin = 0;
    // The volatile counter keeps the compiler from dropping the loop. The count goes up only after
    // it, so a reader that comes too early sees the old value.
    for (unsigned i = 0; i < 200000; ++i) spin = spin + i;
    g_exitsFinished.fetch_add(1);
  }
};

TEST(Thread, ClosingTheHandleOfAnEndedThreadWaitsForItsExit) {
  // Counting from the present value keeps the test right when it is repeated in one process.
  const int before = g_exitsFinished.load();
  for (int round = 1; round <= 20; ++round) {
    HANDLE t = qv::sys::StartThread([](std::stop_token) {
      // The object is built when the thread passes this line and destroyed during thread exit,
      // after the lambda has returned its code.
      thread_local SlowExit exit;
      (void)&exit;
      return DWORD{0};
    });
    ASSERT_TRUE(t);
    ASSERT_EQ(WaitForSingleObject(t, INFINITE), WAIT_OBJECT_0);
    // This close, not the wait before it, is what must hold the test back until the destructor has
    // finished. The check follows directly, and twenty rounds give a missing wait more chances to
    // show.
    ASSERT_TRUE(CloseHandle(t));
    ASSERT_EQ(g_exitsFinished.load(), before + round);
  }
}

TEST(Thread, IdOfAThreadStartedWithoutAskingForItIsItsOwn) {
  // The creator did not wait for the id; asking for it later does, even
  // before a suspended thread has run its function.
  std::atomic<DWORD> seen{0};
  UniqueHandle t(qv::sys::StartThread(
      [&](std::stop_token) {
        seen = GetCurrentThreadId();
        return DWORD{0};
      },
      CREATE_SUSPENDED));
  ASSERT_TRUE(t);
  // The thread is still suspended, so the id cannot come from its function having run; the
  // function records its own view for the comparison at the end.
  const DWORD id = qv::sys::GetThreadId(t.get());
  EXPECT_NE(id, 0u);
  EXPECT_NE(id, GetCurrentThreadId());
  ResumeThread(t.get());
  ASSERT_EQ(WaitForSingleObject(t.get(), INFINITE), WAIT_OBJECT_0);
  EXPECT_EQ(seen.load(), id);
}

TEST(Thread, IdsAreStablePerThreadAndDistinctBetweenThreads) {
  const DWORD mine = GetCurrentThreadId();
  EXPECT_EQ(GetCurrentThreadId(), mine);
  std::mutex m;
  // Starts with the main thread's id, so four more distinct ids make five. One thread may end
  // before the next starts, so an id used again would also make the set too small.
  std::set<DWORD> ids{mine};
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      DWORD id = GetCurrentThreadId();
      EXPECT_EQ(GetCurrentThreadId(), id);
      // The set is shared by all four threads; the id is fetched outside the lock.
      std::lock_guard<std::mutex> g(m);
      ids.insert(id);
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ids.size(), 5u);
}

TEST(Thread, HandleOfAnotherKindIsNotAThread) {
  UniqueHandle e(CreateEventW(nullptr, TRUE, FALSE, nullptr));
  DWORD code = 0;
  EXPECT_FALSE(GetExitCodeThread(e.get(), &code));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // ResumeThread returns a count, so failure is the all-ones value and not zero.
  EXPECT_EQ(ResumeThread(e.get()), static_cast<DWORD>(-1));
  EXPECT_FALSE(qv::sys::RequestThreadStop(e.get()));
  EXPECT_FALSE(SetEvent(reinterpret_cast<HANDLE>(std::uintptr_t{0x7FFFFFF0})));
}

// The owner may enter again; another thread gets in only after the owner
// left as often as it entered.
TEST(CriticalSection, ReentryBlocksOtherThreadsUntilFullyLeft) {
  CRITICAL_SECTION cs;
  InitializeCriticalSectionAndSpinCount(&cs, 1024);
  // Tries from a fresh thread, since the owner would always get in. A successful try is undone at
  // once, and the join makes `entered` complete before it is read.
  auto otherThreadCanEnter = [&] {
    bool entered = false;
    std::thread([&] {
      entered = TryEnterCriticalSection(&cs) != FALSE;
      if (entered) LeaveCriticalSection(&cs);
    }).join();
    return entered;
  };
  EnterCriticalSection(&cs);
  // A successful try by the owner counts as an entry too. That makes three entries, so the probes
  // after none, one and two leaves fail and only the one after the third succeeds.
  EXPECT_TRUE(TryEnterCriticalSection(&cs));
  EnterCriticalSection(&cs);
  EXPECT_FALSE(otherThreadCanEnter());
  LeaveCriticalSection(&cs);
  EXPECT_FALSE(otherThreadCanEnter());
  LeaveCriticalSection(&cs);
  EXPECT_FALSE(otherThreadCanEnter());
  LeaveCriticalSection(&cs);
  EXPECT_TRUE(otherThreadCanEnter());
  DeleteCriticalSection(&cs);
}

TEST(CriticalSection, GuardsSharedStateBetweenThreads) {
  qv::sys::CriticalSection cs;
  long counter = 0;
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) {
    threads.emplace_back([&] {
      for (int n = 0; n < 10000; ++n) {
        qv::sys::CriticalSectionLock outer(cs);
        // Both locks are released at the end of each pass, inner first. Were the inner release to
        // free the section early, another thread could get in while the outer lock is still meant
        // to hold.
        qv::sys::CriticalSectionLock inner(cs);  // re-entry inside the same thread
        ++counter;
      }
    });
  }
  for (auto& t : threads) t.join();
  // Four threads of 10000 increments each; `counter` is a plain long, so lost updates would show
  // as a smaller sum.
  EXPECT_EQ(counter, 40000);
}

}  // namespace
