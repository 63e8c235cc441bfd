#pragma once
// The time this thread ran, in seconds: on a loaded machine, waiting for a
// core is not charged to either side of a comparison.
#include <time.h>

namespace qv::bench {

inline double ThreadSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// What this thread ran since `from`, a reading of ThreadSeconds.
inline double ThreadSecondsSince(double from) { return ThreadSeconds() - from; }

}  // namespace qv::bench
