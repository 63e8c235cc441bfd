#pragma once
// How the calls of one server function went: durations, the time until
// data began to flow, and answer sizes. The request thread updates an
// entry while the statistics thread of the same call reads it; every field
// is atomic on its own, and a reader may see values of different moments
// (the estimate built on them tolerates that).
#include <atomic>
#include <cstdint>
#include <string>

namespace qv::transport {

enum class TransferDirection : std::uint8_t { kUpload = 0, kDownload = 1 };

class TFunctionStatistics {
 public:
  explicit TFunctionStatistics(std::u16string functionName) : functionName_(std::move(functionName)) {}
  TFunctionStatistics(const TFunctionStatistics&) = delete;
  TFunctionStatistics& operator=(const TFunctionStatistics&) = delete;

  const std::u16string& FunctionName() const { return functionName_; }

  // Starts the traffic counters of a new call.
  void Reset();
  // Upload: the bytes sent so far; download: `transferred` more bytes
  // arrived. Either way `total` is the expected size (0 when unknown).
  void UpdateTraffic(TransferDirection direction, std::int64_t total, std::int64_t transferred);
  // Bytes sent or received so far, by the entry's direction.
  std::int64_t DoneBytes() const;
  // The call's answer is complete: its size joins the answer sizes.
  void ResponseFinished();
  // The call took `durationMs`, of which `firstDataMs` passed before data
  // arrived.
  void CallFinished(std::int32_t durationMs, std::int32_t firstDataMs);

  std::atomic<std::int64_t> Transactions{0};
  std::atomic<std::int64_t> BytesSent{0};
  std::atomic<std::int64_t> BytesReceived{0};
  std::atomic<std::int64_t> MaxResponseBytes{0};
  std::atomic<std::int64_t> MinResponseBytes{4294967295LL};
  std::atomic<std::int64_t> TotalResponseBytes{0};
  std::atomic<std::int64_t> BytesTotal{0};
  std::atomic<std::int32_t> LastDuration{0};
  std::atomic<std::int32_t> TimeToFirstData{0};
  std::atomic<std::int32_t> FirstCallTime{0};
  std::atomic<std::int32_t> LastCallTime{0};
  std::atomic<std::int32_t> AverageTime{0};
  std::atomic<std::int32_t> Calls{0};
  std::atomic<std::int32_t> TotalTime{0};
  // False for file transfers: their progress is the share of bytes moved.
  std::atomic<bool> TimeBased{true};
  std::atomic<TransferDirection> Direction{TransferDirection::kDownload};

 private:
  const std::u16string functionName_;
};

}  // namespace qv::transport
