#pragma once
// A clock for tests: time stands still until the test moves it.
//
// Sleep advances the virtual time at once and returns. A wait with a
// time-out blocks (in real time) until its object is signalled or until the
// test has advanced the virtual time past its deadline, so a 30-second
// time-out is driven by Advance(30s) and takes microseconds:
//
//   qv::sys::FakeClock clock;
//   qv::sys::ScopedSystemClock use(clock);
//   std::thread t([&] { result = WaitForSingleObject(event, 30000); });
//   clock.AwaitBlockedWaiters(1);       // the thread is inside its wait
//   clock.Advance(std::chrono::seconds(30));
//   t.join();                           // result == WAIT_TIMEOUT
#include <atomic>
#include <chrono>
#include <cstddef>

#include "platform/system/clock.h"

namespace qv::sys {

class FakeClock final : public Clock {
 public:
  // Virtual time starts one hour after the steady epoch (so that tick 0 is
  // never "now") and at 2001-02-03 04:05:06.789 UTC on the calendar.
  FakeClock();
  FakeClock(TimePoint start, WallTimePoint wallStart);

  TimePoint Now() const override;
  WallTimePoint WallNow() const override;
  // Advances the virtual time by ms and returns at once.
  void Sleep(DWORD ms) override;

  // Moves both the monotonic and the calendar time forward and wakes every
  // wait whose deadline has passed.
  void Advance(std::chrono::milliseconds by);
  void SetWallTime(WallTimePoint wall);

  // Sum of all Sleep calls, for tests that check how long code paused.
  std::chrono::milliseconds TotalSlept() const;
  // Number of threads blocked in a timed or untimed wait on this clock.
  std::size_t BlockedWaiters() const;
  // Blocks (in real time, at most `realLimit`) until at least n threads are
  // blocked in waits on this clock; false when the limit passed first.
  bool AwaitBlockedWaiters(std::size_t n,
                           std::chrono::milliseconds realLimit = std::chrono::seconds(10)) const;

 protected:
  void BlockUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                  TimePoint deadline) override;

 private:
  std::atomic<TimePoint::rep> now_;
  std::atomic<WallTimePoint::rep> wall_;
  std::atomic<std::chrono::milliseconds::rep> slept_{0};
  std::atomic<std::size_t> blocked_{0};
};

// A fake clock that lives until the process ends. Install one of these where
// other threads run while it is installed (a connection's cleaning thread,
// transfer workers): a wait that begins on the installed clock keeps using
// that clock until its thread wakes, which may be long after the test's scope
// has put the real clock back.
FakeClock& LastingFakeClock();
FakeClock& LastingFakeClock(Clock::TimePoint start, Clock::WallTimePoint wallStart);

}  // namespace qv::sys
