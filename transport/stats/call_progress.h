#pragma once
// The progress of a running call as the thread waiting for it sees it: an
// estimate when the call starts and then every kTickMs of the process
// clock, made by that thread between its waits (no thread of its own).
// When the call ends the call's duration goes into the function's entry.
#include <cstdint>
#include <memory>

#include "platform/automation/types.h"
#include "platform/system/clock.h"
#include "transport/stats/function_statistics.h"
#include "transport/stats/progress_estimate.h"

namespace qv::transport {

class TCallProgress {
 public:
  static constexpr DWORD kTickMs = 100;

  // Makes the first estimate at once.
  explicit TCallProgress(std::shared_ptr<TFunctionStatistics> entry,
                         qv::sys::Clock& clock = qv::sys::SystemClock());
  // Records the call when Finish was not called.
  ~TCallProgress();
  TCallProgress(const TCallProgress&) = delete;
  TCallProgress& operator=(const TCallProgress&) = delete;

  // Milliseconds until the next estimate is due; 0 when it is.
  DWORD MsToNextTick() const;
  // Makes the estimate that is due; the next one is due kTickMs later.
  void Tick();
  // The call has ended: one last estimate for byte-based entries, and the
  // call's duration and time to first data recorded. Only the first call
  // counts.
  void Finish();

  std::int32_t Percentage() const { return estimate_.Percentage(); }

 private:
  std::shared_ptr<TFunctionStatistics> entry_;
  qv::sys::Clock& clock_;
  TProgressEstimate estimate_;
  qv::sys::Clock::TimePoint nextTick_;
  bool finished_ = false;
};

}  // namespace qv::transport
