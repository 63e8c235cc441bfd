/*
 * Drives the estimates of one running call from the waiting thread, which sleeps for MsToNextTick
 * and then calls Tick, and records the duration once at the end.
 */
#include "transport/stats/call_progress.h"

#include <algorithm>
#include <chrono>

namespace qv::transport {

TCallProgress::TCallProgress(std::shared_ptr<TFunctionStatistics> entry, qv::sys::Clock& clock)
    : entry_(std::move(entry)), clock_(clock), estimate_(clock.Now()), nextTick_(clock.Now()) {
  Tick();
}

TCallProgress::~TCallProgress() { Finish(); }

// Rounds up so that 0.4 ms left gives 1 rather than an early 0; an overdue tick is clamped to 0.
DWORD TCallProgress::MsToNextTick() const {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(nextTick_ - clock_.Now()).count();
  return static_cast<DWORD>(std::clamp<long long>(left, 0, kTickMs));
}

void TCallProgress::Tick() {
  const auto now = clock_.Now();
  estimate_.Estimate(*entry_, now);
  // Counted from now, so a late tick causes no burst of catching up.
  nextTick_ = now + std::chrono::milliseconds(kTickMs);
}

void TCallProgress::Finish() {
  if (finished_) return;
  finished_ = true;
  const auto now = clock_.Now();
  if (!entry_->TimeBased) estimate_.Estimate(*entry_, now);
  entry_->CallFinished(estimate_.ElapsedMs(now), estimate_.FirstDataMs(now));
}

}  // namespace qv::transport
