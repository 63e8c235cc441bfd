/*
 * Checks waiting on one or several handles, together with the objects waited for: events,
 * semaphores and threads. Most checks use a zero time-out, which reports the state without
 * blocking but still takes an auto-reset signal or a semaphore count, so the order of the checks
 * matters. Blocking cases run in other threads and use a fake clock, which tells when the waiters
 * are blocked and moves time only when told to. The last tests cover bad arguments, handle
 * lifetime, named objects and semaphore limits.
 */
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/system/event.h"
#include "platform/system/fake_clock.h"
#include "platform/system/semaphore.h"
#include "platform/system/thread.h"
#include "platform/system/wait.h"

namespace {

using qv::sys::UniqueHandle;

UniqueHandle NewEvent(bool manual, bool signalled) {
  return UniqueHandle(CreateEventW(nullptr, manual ? TRUE : FALSE, signalled ? TRUE : FALSE, nullptr));
}

// A failed wait also reads as "not signalled", so this cannot tell a bad handle from an
// unsignalled one.
bool IsSignalledNow(HANDLE h) {
  // Probing takes an auto-reset event, so probe only where that is harmless
  // or give the state back.
  return WaitForSingleObject(h, 0) == WAIT_OBJECT_0;
}

// `manual` and `signalled` run in parallel, one entry per event, and must have the same length.
// `expected` is the raw wait result: WAIT_OBJECT_0 plus an index, or WAIT_TIMEOUT.
struct WaitAnyCase {
  const char* name;
  std::vector<bool> manual;
  std::vector<bool> signalled;
  DWORD expected;
};

class WaitAny : public ::testing::TestWithParam<WaitAnyCase> {};

// The lowest signalled index wins, and only the reported auto-reset event
// is taken; every other event keeps its state.
TEST_P(WaitAny, ReportsLowestSignalledAndTakesOnlyIt) {
  const WaitAnyCase& c = GetParam();
  // `handles` holds plain values for the call, while `owned` keeps the events open until the end
  // of the test.
  std::vector<UniqueHandle> owned;
  std::vector<HANDLE> handles;
  for (std::size_t i = 0; i < c.manual.size(); ++i) {
    owned.push_back(NewEvent(c.manual[i], c.signalled[i]));
    handles.push_back(owned.back().get());
  }
  DWORD result = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, 0);
  ASSERT_EQ(result, c.expected);
  for (std::size_t i = 0; i < handles.size(); ++i) {
    // For "middle_and_last" the result is index 1: event 1 has been taken and reads unsignalled,
    // while event 2 must still be signalled. The probe then takes event 2 as well, which is
    // harmless because each event is probed once.
    bool taken = result == WAIT_OBJECT_0 + i && !c.manual[i];
    EXPECT_EQ(IsSignalledNow(handles[i]), c.signalled[i] && !taken) << "event " << i;
  }
}

// The names become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, WaitAny,
    ::testing::Values(WaitAnyCase{"none", {false, false, true}, {false, false, false}, WAIT_TIMEOUT},
                      WaitAnyCase{"only_last", {false, false, false}, {false, false, true}, WAIT_OBJECT_0 + 2},
                      WaitAnyCase{"all_auto", {false, false, false}, {true, true, true}, WAIT_OBJECT_0},
                      WaitAnyCase{"middle_and_last", {false, false, false}, {false, true, true}, WAIT_OBJECT_0 + 1},
                      WaitAnyCase{"manual_first", {true, false, false}, {true, true, false}, WAIT_OBJECT_0},
                      WaitAnyCase{"manual_after_auto", {false, true}, {false, true}, WAIT_OBJECT_0 + 1}),
    [](const ::testing::TestParamInfo<WaitAnyCase>& info) { return info.param.name; });

TEST(Wait, ManualResetStaysSignalledUntilReset) {
  UniqueHandle e = NewEvent(true, false);
  EXPECT_EQ(WaitForSingleObject(e.get(), 0), WAIT_TIMEOUT);
  ASSERT_TRUE(SetEvent(e.get()));
  EXPECT_EQ(WaitForSingleObject(e.get(), 0), WAIT_OBJECT_0);
  // The second wait is the point: an auto-reset event would have been emptied by the first.
  EXPECT_EQ(WaitForSingleObject(e.get(), 0), WAIT_OBJECT_0);
  ASSERT_TRUE(ResetEvent(e.get()));
  EXPECT_EQ(WaitForSingleObject(e.get(), 0), WAIT_TIMEOUT);
}

TEST(Wait, WaitAllTakesNothingUntilEveryObjectIsSignalled) {
  UniqueHandle a = NewEvent(false, true);
  UniqueHandle b = NewEvent(false, false);
  HANDLE both[] = {a.get(), b.get()};
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_TIMEOUT);
  // `a` was not taken by the failed wait-all.
  ASSERT_TRUE(SetEvent(b.get()));
  EXPECT_EQ(WaitForMultipleObjects(2, both, TRUE, 0), WAIT_OBJECT_0);
  // The successful wait-all took both signals in one go, so neither auto-reset event is left
  // signalled.
  EXPECT_FALSE(IsSignalledNow(a.get()));
  EXPECT_FALSE(IsSignalledNow(b.get()));
}

TEST(Wait, ThreadEndIsAWaitObject) {
  UniqueHandle never = NewEvent(true, false);
  UniqueHandle go = NewEvent(true, false);
  HANDLE goHandle = go.get();
  UniqueHandle thread(qv::sys::StartThread([goHandle](std::stop_token) {
    WaitForSingleObject(goHandle, INFINITE);
    return DWORD{5};
  }));
  ASSERT_TRUE(thread);
  // `never` sits first and stays unsignalled, so the thread's end has to be reported as index 1.
  HANDLE handles[] = {never.get(), thread.get()};
  EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, 0), WAIT_TIMEOUT);
  SetEvent(go.get());
  EXPECT_EQ(WaitForMultipleObjects(2, handles, FALSE, INFINITE), WAIT_OBJECT_0 + 1);
  // An ended thread stays signalled for every later wait.
  EXPECT_EQ(WaitForSingleObject(thread.get(), 0), WAIT_OBJECT_0);
  DWORD code = 0;
  ASSERT_TRUE(GetExitCodeThread(thread.get(), &code));
  EXPECT_EQ(code, 5u);
}

TEST(Wait, AutoResetEventReleasesExactlyOneWaiterPerSignal) {
  constexpr int kWaiters = 4;
  qv::sys::FakeClock clock;  // only to see when every waiter is blocked
  UniqueHandle e = NewEvent(false, false);
  HANDLE event = e.get();
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < kWaiters; ++i) {
    waiters.emplace_back([&] {
      HANDLE one[] = {event};
      // The fake clock is never advanced here, so a waiter can get past this line only by taking a
      // signal.
      if (qv::sys::WaitForObjects(one, false, INFINITE, clock) == WAIT_OBJECT_0) ++released;
    });
  }
  // All four must be blocked before the first signal; otherwise a signal might meet a single
  // waiter and prove nothing about the others.
  ASSERT_TRUE(clock.AwaitBlockedWaiters(kWaiters));
  for (int round = 1; round <= kWaiters; ++round) {
    // One signal per round. The loop below lets the released waiter count itself before the event
    // is probed, as an earlier probe could steal the signal and leave that waiter blocked.
    ASSERT_TRUE(SetEvent(event));
    while (released.load() < round) std::this_thread::yield();
    // The released waiter took the signal, so no other can follow it.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_TIMEOUT);
    // After round 2, for example, the count must be 2: a signal that woke two waiters would make
    // it run ahead.
    EXPECT_EQ(released.load(), round);
  }
  // Four rounds have released all four waiters, so the joins can finish.
  for (auto& t : waiters) t.join();
}

TEST(Wait, TimeOutIsDrivenByTheFakeClock) {
  qv::sys::FakeClock clock;
  UniqueHandle e = NewEvent(false, false);
  HANDLE event = e.get();
  const auto start = clock.Now();
  // Written by the waiting threads and read only after their join, so it needs no atomic.
  DWORD result = 0;
  std::thread waiter([&] {
    HANDLE one[] = {event};
    result = qv::sys::WaitForObjects(one, false, 30000, clock);
  });
  // Time may move only once the waiter is blocked. Moved earlier, it would not count towards the
  // 30000 ms, and the second wait below would never reach its deadline.
  ASSERT_TRUE(clock.AwaitBlockedWaiters(1));
  clock.Advance(std::chrono::milliseconds(29999));
  // One millisecond before the deadline the wait still takes the signal.
  SetEvent(event);
  waiter.join();
  EXPECT_EQ(result, WAIT_OBJECT_0);

  std::thread timedOut([&] {
    HANDLE one[] = {event};
    result = qv::sys::WaitForObjects(one, false, 30000, clock);
  });
  ASSERT_TRUE(clock.AwaitBlockedWaiters(1));
  // The second wait began at 29999 ms, so its deadline is 59999 ms, and 30 seconds more reach it
  // exactly.
  clock.Advance(std::chrono::seconds(30));
  timedOut.join();
  EXPECT_EQ(result, WAIT_TIMEOUT);
  // The total is 29999 + 30000 ms; the waits themselves add nothing to the fake time.
  EXPECT_EQ(clock.Now() - start, std::chrono::milliseconds(59999));
}

TEST(Wait, InstalledFakeClockGovernsTheFreeWaitFunctions) {
  qv::sys::FakeClock clock;
  // WaitForSingleObject and Sleep take no clock argument, so the fake one has to be installed for
  // them. Declared after `clock`, this object is destroyed first and does not outlive it.
  qv::sys::ScopedSystemClock use(clock);
  UniqueHandle e = NewEvent(true, false);
  DWORD result = 0;
  // The time-out equals the sleep below, so that one sleep brings the wait exactly to its
  // deadline.
  std::thread waiter([&] { result = WaitForSingleObject(e.get(), 290000); });
  ASSERT_TRUE(clock.AwaitBlockedWaiters(1));
  Sleep(290000);  // a sleep on the fake clock moves time for every waiter
  waiter.join();
  EXPECT_EQ(result, WAIT_TIMEOUT);
}

TEST(Wait, RealClockTimeOutReturns) {
  UniqueHandle e = NewEvent(false, false);
  // No fake clock is installed here, so these 5 ms pass in real time.
  EXPECT_EQ(WaitForSingleObject(e.get(), 5), WAIT_TIMEOUT);
}

TEST(Wait, BadArgumentsFail) {
  // Signalled and manual-reset, so waits on it would succeed at once and never use it up. In the
  // "closed handle" case it even comes first, yet the call must fail: a bad handle counts before a
  // signalled one.
  UniqueHandle e = NewEvent(true, true);
  HANDLE closed = CreateEventW(nullptr, TRUE, TRUE, nullptr);
  ASSERT_TRUE(CloseHandle(closed));

  struct Case {
    const char* name;
    std::vector<HANDLE> handles;
    BOOL waitAll;
    DWORD error;
  };
  const Case cases[] = {
      {"closed handle", {e.get(), closed}, FALSE, ERROR_INVALID_HANDLE},
      {"null handle", {nullptr}, FALSE, ERROR_INVALID_HANDLE},
      {"invalid value", {INVALID_HANDLE_VALUE}, FALSE, ERROR_INVALID_HANDLE},
      {"no handles", {}, FALSE, ERROR_INVALID_PARAMETER},
      {"same object twice in wait-all", {e.get(), e.get()}, TRUE, ERROR_INVALID_PARAMETER},
      {"too many", std::vector<HANDLE>(MAXIMUM_WAIT_OBJECTS + 1, e.get()), FALSE, ERROR_INVALID_PARAMETER},
  };
  for (const Case& c : cases) {
    // Clears the code left by the previous case, which could otherwise make a call that sets no
    // error look right.
    SetLastError(0);
    EXPECT_EQ(WaitForMultipleObjects(static_cast<DWORD>(c.handles.size()), c.handles.data(), c.waitAll, 0),
              WAIT_FAILED)
        << c.name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(c.error)) << c.name;
  }
  // The same object twice is fine for wait-any.
  HANDLE twice[] = {e.get(), e.get()};
  // Both entries are signalled, and the lower index is reported.
  EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);
  // Closing the same value a second time must fail and not touch another object.
  EXPECT_FALSE(CloseHandle(closed));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Handles, DuplicateKeepsTheObjectAfterTheOriginalIsClosed) {
  HANDLE original = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  UniqueHandle copy(qv::sys::DuplicateHandle(original));
  ASSERT_TRUE(copy);
  // Signalled through the original and seen through the copy: both handles lead to one event, and
  // it lives until the last of them is closed.
  ASSERT_TRUE(SetEvent(original));
  ASSERT_TRUE(CloseHandle(original));
  EXPECT_EQ(WaitForSingleObject(copy.get(), 0), WAIT_OBJECT_0);
  EXPECT_FALSE(SetEvent(original));  // the closed value never comes back
}

TEST(Handles, NamedObjectsAreSharedByName) {
  UniqueHandle first(CreateEventW(nullptr, TRUE, FALSE, u"qv-test-named-event"));
  ASSERT_TRUE(first);
  // Success has to set the last error too, because it is the only way to tell a new object from an
  // existing one; both calls return a usable handle.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  // The narrow and the wide call share one set of names. This one asks for auto-reset and
  // signalled, the opposite of the first call on both counts.
  UniqueHandle second(CreateEventA(nullptr, FALSE, TRUE, "qv-test-named-event"));
  ASSERT_TRUE(second);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  // The second call's flags are ignored: the event is the first one, not
  // signalled and manual-reset.
  EXPECT_EQ(WaitForSingleObject(second.get(), 0), WAIT_TIMEOUT);
  SetEvent(first.get());
  EXPECT_EQ(WaitForSingleObject(second.get(), 0), WAIT_OBJECT_0);
  // A second successful wait shows manual-reset: the auto-reset event asked for by the second call
  // would have been emptied by the first wait.
  EXPECT_EQ(WaitForSingleObject(second.get(), 0), WAIT_OBJECT_0);

  // A name taken by an event cannot name a semaphore.
  EXPECT_EQ(CreateSemaphoreW(nullptr, 1, 1, u"qv-test-named-event"), nullptr);
  // The error differs from ERROR_ALREADY_EXISTS, which goes with a usable handle; here the result
  // is null.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  // Once every handle is closed the name is free for a new object.
  first.reset();
  second.reset();
  UniqueHandle fresh(CreateEventW(nullptr, FALSE, FALSE, u"qv-test-named-event"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
  // The old event was left signalled, so a time-out here proves that this is a new object and not
  // the old one found again.
  EXPECT_EQ(WaitForSingleObject(fresh.get(), 0), WAIT_TIMEOUT);
}

TEST(Semaphore, CountsWaitsAndRefusesToPassTheMaximum) {
  // Starts at 2 with a maximum of 3, so two waits succeed and the third finds the count at 0.
  UniqueHandle s(CreateSemaphoreW(nullptr, 2, 3, nullptr));
  ASSERT_TRUE(s);
  EXPECT_EQ(WaitForSingleObject(s.get(), 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s.get(), 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(s.get(), 0), WAIT_TIMEOUT);
  LONG previous = -1;
  // The release lifts the count from 0 to 3, the maximum, and `previous` receives the value before
  // it.
  ASSERT_TRUE(ReleaseSemaphore(s.get(), 3, &previous));
  EXPECT_EQ(previous, 0);
  // 3 + 1 would pass the maximum, so the release is refused and the count stays at 3.
  EXPECT_FALSE(ReleaseSemaphore(s.get(), 1, &previous));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_POSTS));
  EXPECT_EQ(WaitForSingleObject(s.get(), 0), WAIT_OBJECT_0);
  ASSERT_TRUE(ReleaseSemaphore(s.get(), 1, &previous));
  // The wait above brought the count from 3 to 2, which is what this release reports. It also
  // shows that the refused release added nothing.
  EXPECT_EQ(previous, 2);
}

TEST(Semaphore, RejectsImpossibleCounts) {
  struct Case {
    LONG initial, maximum;
  };
  // In turn: a negative start, a maximum of zero, and a start above the maximum.
  for (Case c : {Case{-1, 1}, Case{0, 0}, Case{2, 1}}) {
    EXPECT_EQ(CreateSemaphoreW(nullptr, c.initial, c.maximum, nullptr), nullptr) << c.initial << "/" << c.maximum;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
}

}  // namespace
