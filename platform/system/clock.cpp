/*
 * Supplies the machine's clocks and the process-wide slot that selects the clock in use. The slot
 * is null until SetSystemClock fills it, and SystemClock falls back to the real clock while it is.
 * The global Sleep and tick functions look the clock up on each call, so a newly installed one
 * counts from the next call on.
 */
#include "platform/system/clock.h"

#include <time.h>

#include <atomic>
#include <thread>

namespace qv::sys {

Clock::TimePoint RealClock::Now() const { return std::chrono::steady_clock::now(); }

Clock::WallTimePoint RealClock::WallNow() const { return std::chrono::system_clock::now(); }

LONGLONG RealClock::WallSeconds() const {
  timespec now{};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return static_cast<LONGLONG>(now.tv_sec);
}

void RealClock::Sleep(DWORD ms) {
  if (ms == 0) {
    std::this_thread::yield();
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

void RealClock::BlockUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake,
                           TimePoint deadline) {
  // The largest time point means no deadline. It is kept from wait_until, where converting it to
  // another clock can overflow.
  if (deadline == TimePoint::max()) {
    wake.wait(lock);
  } else {
    wake.wait_until(lock, deadline);
  }
}

namespace {

RealClock& TheRealClock() {
  static RealClock* clock = new RealClock;  // usable until the process ends
  return *clock;
}

std::atomic<Clock*>& Installed() {
  static std::atomic<Clock*> installed{nullptr};
  return installed;
}

}  // namespace

Clock& SystemClock() {
  Clock* clock = Installed().load(std::memory_order_acquire);
  return clock != nullptr ? *clock : TheRealClock();
}

Clock* SetSystemClock(Clock* clock) {
  Clock* previous = Installed().exchange(clock, std::memory_order_acq_rel);
  return previous;
}

ULONGLONG TickCount64(const Clock& clock) {
  auto since = std::chrono::duration_cast<std::chrono::milliseconds>(clock.Now().time_since_epoch());
  return static_cast<ULONGLONG>(since.count());
}

}  // namespace qv::sys

void Sleep(DWORD ms) { qv::sys::SystemClock().Sleep(ms); }

// The cast keeps the low 32 bits: 4294967301 ms comes back as 5.
DWORD GetTickCount() { return static_cast<DWORD>(qv::sys::TickCount64(qv::sys::SystemClock())); }

ULONGLONG GetTickCount64() { return qv::sys::TickCount64(qv::sys::SystemClock()); }
