/*
 * Accumulates the traffic and timing of one function's calls. Reset starts a call's counters,
 * UpdateTraffic feeds them, and ResponseFinished and CallFinished fold the results into the
 * totals.
 */
#include "transport/stats/function_statistics.h"

#include <cmath>
#include <string>

#include "platform/system/debug_output.h"

namespace qv::transport {

void TFunctionStatistics::Reset() {
  BytesReceived = 0;
  BytesTotal = 0;
  OutputDebugStringA(" [VuvAzad] TFunctionStatistics.Reset");
}

// Uploads report a running total, which replaces the counter, while downloads report increments,
// which are added.
void TFunctionStatistics::UpdateTraffic(TransferDirection direction, std::int64_t total, std::int64_t transferred) {
  if (direction == TransferDirection::kUpload) {
    BytesSent = transferred;
  } else {
    BytesReceived += transferred;
    ++Transactions;
  }
  BytesTotal = total;
}

std::int64_t TFunctionStatistics::DoneBytes() const {
  return Direction == TransferDirection::kUpload ? BytesSent.load() : BytesReceived.load();
}

void TFunctionStatistics::ResponseFinished() {
  // One snapshot keeps sum, maximum and minimum consistent with each other.
  const std::int64_t received = BytesReceived;
  TotalResponseBytes += received;
  if (received > MaxResponseBytes) MaxResponseBytes = received;
  if (MinResponseBytes == 0 || received < MinResponseBytes) MinResponseBytes = received;
}

void TFunctionStatistics::CallFinished(std::int32_t durationMs, std::int32_t firstDataMs) {
  LastDuration = durationMs;
  TimeToFirstData = firstDataMs;
  LastCallTime = durationMs;
  TotalTime += durationMs;
  // Tested before the increment below, which also keeps the divisor at 1 or more. In the default
  // rounding mode halves go to the even number: 5 ms over 2 calls average 2.
  if (Calls == 0) FirstCallTime = durationMs;
  const std::int32_t calls = ++Calls;
  AverageTime = static_cast<std::int32_t>(std::nearbyint(static_cast<double>(TotalTime) / calls));
}

}  // namespace qv::transport
