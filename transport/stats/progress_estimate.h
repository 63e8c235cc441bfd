#pragma once
// The completion percentage of a call in progress, judged from the history
// of the same function: the share of the usual time that has passed until
// data flows, then the share of the expected bytes that arrived. A
// function without history starts at 50. A time-based estimate never
// passes 96 before the call ends.
#include <chrono>
#include <cstdint>

#include "transport/stats/function_statistics.h"

namespace qv::transport {

class TProgressEstimate {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  explicit TProgressEstimate(TimePoint start) : start_(start) {}

  // One step of the estimate at `now`.
  void Estimate(const TFunctionStatistics& entry, TimePoint now);
  std::int32_t Percentage() const { return percentage_; }

  // Milliseconds from the start to `now`, and to the first data (`now`'s
  // value when none came).
  std::int32_t ElapsedMs(TimePoint now) const;
  std::int32_t FirstDataMs(TimePoint now) const;

 private:
  TimePoint start_;
  TimePoint firstData_{};
  bool dataSeen_ = false;
  std::int32_t percentage_ = 0;
};

}  // namespace qv::transport
