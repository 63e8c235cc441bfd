/*
 * Feeds the statistics of the called function from the events of a request thread, and makes a
 * completed packet wait while a caller holds the reading. The statistics entry is looked up by
 * function name and reset at construction.
 */
#include "transport/request/http_thr.h"

#include <thread>

#include "platform/system/clock.h"

namespace qv::transport {

THttpThr::THttpThr(VuvazadObjectPtr client, std::shared_ptr<TAdvWinHttp> http, TRequestOptions options,
                   const TRequestMetadata& metadata, std::u16string requestText, std::u16string url)
    : THttpThr("THttpThr", std::move(client), std::move(http), options, metadata, std::move(requestText),
               std::move(url)) {}

// The base gets a copy of client, not a move, because the statistics_ initializer runs after it
// and still needs the pointer.
THttpThr::THttpThr(std::string className, VuvazadObjectPtr client, std::shared_ptr<TAdvWinHttp> http,
                   TRequestOptions options, const TRequestMetadata& metadata, std::u16string requestText,
                   std::u16string url)
    : TGeneralHttpThr(std::move(className), client, std::move(http), options, metadata, std::move(requestText),
                      std::move(url)),
      statistics_(client->GetStatistics().GetOrCreate(metadata.FunctionName)) {
  statistics_->Reset();
}

// Called here and not left to the base destructor, because statistics_, hold_ and this class's
// overrides are gone by then.
THttpThr::~THttpThr() { Finish(); }

void THttpThr::PacketCompleted() {
  // Polls every 10 ms; terminated_ ends the wait even when the hold is never released.
  while (hold_ != 0 && !terminated_) {
    Sleep(10);
    std::this_thread::yield();
  }
}

void THttpThr::DataReceived(std::int64_t chunkSize) {
  statistics_->UpdateTraffic(TransferDirection::kDownload, AnnouncedLength(), chunkSize);
}

void THttpThr::SignalAboutProgress() {
  if (reader_.Size() > 0) SignalProgressEvent();
}

void THttpThr::RequestFinished() { statistics_->ResponseFinished(); }

}  // namespace qv::transport
