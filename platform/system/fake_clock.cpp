#include "platform/system/fake_clock.h"

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/system/kernel_object.h"

namespace qv::sys {
namespace {

constexpr auto kDefaultStart = std::chrono::hours(1);
// 2001-02-03 04:05:06.789 UTC
constexpr auto kDefaultWall = std::chrono::milliseconds(981173106789LL);

// Never destroyed, so that no thread outlives a clock it waits on, not even
// during the process's exit.
FakeClock& Keep(std::unique_ptr<FakeClock> clock) {
  static std::mutex* guard = new std::mutex;
  static auto* kept = new std::vector<std::unique_ptr<FakeClock>>;
  std::lock_guard<std::mutex> hold(*guard);
  kept->push_back(std::move(clock));
  return *kept->back();
}

}  // namespace

FakeClock& LastingFakeClock() { return Keep(std::make_unique<FakeClock>()); }

FakeClock& LastingFakeClock(Clock::TimePoint start, Clock::WallTimePoint wallStart) {
  return Keep(std::make_unique<FakeClock>(start, wallStart));
}

FakeClock::FakeClock()
    : FakeClock(TimePoint(std::chrono::duration_cast<TimePoint::duration>(kDefaultStart)),
                WallTimePoint(std::chrono::duration_cast<WallTimePoint::duration>(kDefaultWall))) {}

FakeClock::FakeClock(TimePoint start, WallTimePoint wallStart)
    : now_(start.time_since_epoch().count()), wall_(wallStart.time_since_epoch().count()) {}

Clock::TimePoint FakeClock::Now() const { return TimePoint(TimePoint::duration(now_.load())); }

Clock::WallTimePoint FakeClock::WallNow() const { return WallTimePoint(WallTimePoint::duration(wall_.load())); }

void FakeClock::Sleep(DWORD ms) {
  slept_ += ms;
  if (ms != 0) Advance(std::chrono::milliseconds(ms));
  // Lets threads that the sleeper waits for make progress in real time.
  std::this_thread::yield();
}

void FakeClock::Advance(std::chrono::milliseconds by) {
  now_ += std::chrono::duration_cast<TimePoint::duration>(by).count();
  wall_ += std::chrono::duration_cast<WallTimePoint::duration>(by).count();
  detail::WaitEngine::WakeAll();
}

void FakeClock::SetWallTime(WallTimePoint wall) { wall_ = wall.time_since_epoch().count(); }

std::chrono::milliseconds FakeClock::TotalSlept() const { return std::chrono::milliseconds(slept_.load()); }

std::size_t FakeClock::BlockedWaiters() const { return blocked_.load(); }

bool FakeClock::AwaitBlockedWaiters(std::size_t n, std::chrono::milliseconds realLimit) const {
  const auto limit = std::chrono::steady_clock::now() + realLimit;
  while (blocked_.load() < n) {
    if (std::chrono::steady_clock::now() >= limit) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
  return true;
}

void FakeClock::BlockUntil(std::unique_lock<std::mutex>& lock, std::condition_variable& wake, TimePoint) {
  // The deadline is reached only through Advance or Sleep, which wake every
  // waiter; until then the wait needs no real-time limit.
  ++blocked_;
  wake.wait(lock);
  --blocked_;
}

}  // namespace qv::sys
