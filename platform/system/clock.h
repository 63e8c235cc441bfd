#pragma once
// The one source of time of the system. Every sleep, tick count, time-out
// and time stamp goes through the process-wide clock (or a clock handed to a
// component), so that tests can replace it with a FakeClock and run
// minutes of waiting in microseconds.
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "platform/automation/types.h"

namespace qv::sys {

namespace detail {
class WaitEngine;
}

class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;
  using WallTimePoint = std::chrono::system_clock::time_point;

  virtual ~Clock() = default;

  // Monotonic time; tick counts are its milliseconds since its epoch.
  virtual TimePoint Now() const = 0;
  // Calendar time (UTC); local time is derived from it with the time zone.
  virtual WallTimePoint WallNow() const = 0;
  // Calendar time in whole seconds since 1970, for time stamps of that
  // grain taken often (a cache stamps an entry on every hit).
  virtual LONGLONG WallSeconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(WallNow().time_since_epoch()).count();
  }
  // Suspends the caller for at least ms milliseconds of this clock's time;
  // 0 only gives up the rest of the time slice.
  virtual void Sleep(DWORD ms) = 0;

 protected:
  // How the wait functions block: called with the wait engine's lock held,
  // returns when `wake` was notified or, at the latest, once Now() has
  // reached `deadline` (spurious returns are allowed; callers re-check).
  virtual void BlockUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                          TimePoint deadline) = 0;
  friend class detail::WaitEngine;
};

// The real clocks of the machine.
class RealClock final : public Clock {
 public:
  TimePoint Now() const override;
  WallTimePoint WallNow() const override;
  // From the kernel's coarse clock (behind by at most a scheduler tick),
  // which costs a tenth of the precise one.
  LONGLONG WallSeconds() const override;
  void Sleep(DWORD ms) override;

 protected:
  void BlockUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                  TimePoint deadline) override;
};

// The process-wide clock used by Sleep, GetTickCount, GetLocalTime and the
// wait functions; a RealClock unless a test installed another one.
Clock& SystemClock();
// Installs `clock` (null restores the real clock) and returns the previous
// one. The clock must outlive every call that may use it.
Clock* SetSystemClock(Clock* clock);

// Installs a clock for the lifetime of the object.
class ScopedSystemClock {
 public:
  explicit ScopedSystemClock(Clock& clock) : previous_(SetSystemClock(&clock)) {}
  ~ScopedSystemClock() { SetSystemClock(previous_); }
  ScopedSystemClock(const ScopedSystemClock&) = delete;
  ScopedSystemClock& operator=(const ScopedSystemClock&) = delete;

 private:
  Clock* previous_;
};

// Milliseconds of the clock since its epoch (the 64-bit tick count).
ULONGLONG TickCount64(const Clock& clock);

}  // namespace qv::sys

// Waits on the process-wide clock.
void Sleep(DWORD ms);
// Milliseconds since the clock's epoch (system start for the real clock);
// the 32-bit form wraps after 49.7 days, so differences of two ticks must be
// taken in unsigned 32-bit arithmetic (now - start), never compared directly.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
