#pragma once
// The thread that estimates a running call's progress every 100 ms and
// signals its tick event after each estimate; the waiting caller reads the
// percentage then. When stopped it records the call's duration in the
// function's entry. All timing goes through the process-wide clock.
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/system/handle.h"
#include "transport/stats/function_statistics.h"

namespace qv::transport {

class TStatisticsThread {
 public:
  // Starts at once.
  explicit TStatisticsThread(std::shared_ptr<TFunctionStatistics> entry);
  // Stops the thread and waits for it.
  ~TStatisticsThread();
  TStatisticsThread(const TStatisticsThread&) = delete;
  TStatisticsThread& operator=(const TStatisticsThread&) = delete;

  // Asks the thread to end after one last estimate (byte-based entries).
  void Stop();
  // Returns once the thread has ended and recorded the call.
  void WaitFor();

  // Auto-reset, signalled after each estimate.
  HANDLE TickEvent() const { return tick_.get(); }
  std::int32_t Percentage() const { return percentage_; }

 private:
  DWORD Execute();

  std::shared_ptr<TFunctionStatistics> entry_;
  // Unnamed: two calls of one function never share a wake-up.
  qv::sys::UniqueHandle tick_;
  qv::sys::UniqueHandle stop_;
  qv::sys::UniqueHandle thread_;
  std::atomic<std::int32_t> percentage_{0};
};

}  // namespace qv::transport
