/*
 * Turns a function's recorded history and the running byte counts into a percentage, one step per
 * Estimate call. A time-based entry follows the clock until it reaches p, the share of the last
 * duration that passed before first data, then adds received bytes scaled to the remainder. Other
 * entries use the byte share alone.
 */
#include "transport/stats/progress_estimate.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace qv::transport {
namespace {

// Rounds half to even; torn or absurd inputs stay within a sane range.
std::int64_t Round(double value) {
  // Negated so that NaN lands here too and gives 0; casting NaN to an integer is undefined.
  if (!(value > -1e15)) return value != value ? 0 : -1000000000000000LL;
  if (value > 1e15) return 1000000000000000LL;
  return static_cast<std::int64_t>(std::nearbyint(value));
}

std::int32_t Clamp32(std::int64_t value) {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
}

std::int32_t Milliseconds(std::chrono::steady_clock::duration d) {
  return static_cast<std::int32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
}

}  // namespace

std::int32_t TProgressEstimate::ElapsedMs(TimePoint now) const { return Milliseconds(now - start_); }

std::int32_t TProgressEstimate::FirstDataMs(TimePoint now) const {
  return dataSeen_ ? Milliseconds(firstData_ - start_) : ElapsedMs(now);
}

void TProgressEstimate::Estimate(const TFunctionStatistics& entry, TimePoint now) {
  const std::int32_t lastDuration = entry.LastDuration;
  double p = 50;
  if (lastDuration != 0) {
    p = static_cast<double>(Round(static_cast<double>(entry.TimeToFirstData) / lastDuration * 100));
  } else {
    // Set again on each estimate, so a time-based entry with half its bytes received gives 50 +
    // 0.5 * 50 = 75.
    percentage_ = 50;
  }
  const std::int64_t received = entry.BytesReceived;
  if (!dataSeen_ && received != 0) {
    // The time of the estimate that first sees bytes, not of their arrival.
    firstData_ = now;
    dataSeen_ = true;
  }
  const double total = static_cast<double>(std::max<std::int64_t>(entry.BytesTotal, 1));
  if (entry.TimeBased) {
    std::int64_t next = percentage_;
    if (percentage_ < p) {
      // 500 ms into a call that last took 2000 gives 25.
      next = Round(static_cast<double>(ElapsedMs(now)) / std::max(lastDuration, 1) * 100);
    } else {
      next += Round((1 - p / 100) * static_cast<double>(Round(static_cast<double>(received) / total * 100)));
    }
    percentage_ = Clamp32(std::min<std::int64_t>(next, 96));
  } else {
    percentage_ = Clamp32(Round(static_cast<double>(entry.DoneBytes()) / total * 100));
  }
}

}  // namespace qv::transport
