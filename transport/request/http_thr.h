#pragma once
// THttpThr: the plain request thread. It counts the call in the function's
// statistics and lets the waiting caller read a progress text without the
// next packet replacing it underneath (HoldPacketReading).
#include <atomic>
#include <memory>

#include "transport/request/general_http_thr.h"
#include "transport/stats/function_statistics.h"

namespace qv::transport {

class THttpThr : public TGeneralHttpThr {
 public:
  THttpThr(VuvazadObjectPtr client, std::shared_ptr<TAdvWinHttp> http, TRequestOptions options,
           const TRequestMetadata& metadata, std::u16string requestText, std::u16string url);
  ~THttpThr() override;

  // While held, a completed packet waits before it replaces the answer.
  void HoldPacketReading() { ++hold_; }
  void ReleasePacketReading() { --hold_; }

  const std::shared_ptr<TFunctionStatistics>& Statistics() const { return statistics_; }

 protected:
  THttpThr(std::string className, VuvazadObjectPtr client, std::shared_ptr<TAdvWinHttp> http,
           TRequestOptions options, const TRequestMetadata& metadata, std::u16string requestText,
           std::u16string url);

  void PacketCompleted() override;
  void DataReceived(std::int64_t chunkSize) override;
  void SignalAboutProgress() override;
  void RequestFinished() override;

  std::shared_ptr<TFunctionStatistics> statistics_;

 private:
  std::atomic<int> hold_{0};
};

}  // namespace qv::transport
