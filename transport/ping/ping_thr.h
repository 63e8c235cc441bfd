#pragma once
// TPingThr: the keep-alive thread of a logged-in session. It sends
// "PingToServer" at the interval the login answer named, tells the server
// how long the client has been idle, hands the server's messages to the
// client, and ends once the session is found gone (the server's code, a
// proxy's logged-off cookie, the single-sign-on refusal or too long an
// idle time), reporting the code through the client's failure callback.
// Its callbacks go through an invoker of its own, never from this thread.
//
// The progress event of the base (manual-reset) is the cancellation event:
// once set, every wait of the thread ends at once; Stop also aborts a ping
// in flight.
#include <atomic>
#include <cstdint>
#include <memory>

#include "transport/ping/async_invoker.h"
#include "transport/request/general_http_thr.h"

namespace qv::transport {

class TPingThr final : public TGeneralHttpThr {
 public:
  static constexpr std::int64_t kDefaultPingInterval = 290000;
  static constexpr DWORD kDefaultWaitSegment = 10000;
  static constexpr DWORD kWaitAfterManySends = 10000;
  static constexpr int kMaxSends = 10;

  // `loginMetadata` carries the session id and token of the login. Raises
  // when its time-out name is not registered. Start() starts pinging.
  // `reportFailure`, when given, receives the code the thread ends with
  // instead of the client's failure callback.
  TPingThr(VuvazadObjectPtr client, const TRequestMetadata& loginMetadata, std::u16string url,
           std::int64_t onlyPingTimeout, std::int64_t pingInterval, TAsyncInvoker::FailureReport reportFailure = {});
  ~TPingThr() override;

  void SetKeepConnection(bool value);
  void SetLastActionTickCount(std::uint64_t tickCount);
  void SetForceDisconnectByInactivity(bool value) { forceDisconnectByInactivity_ = value; }
  // Sets the cancellation event and aborts a ping in flight; the thread
  // then ends at its next step. WaitFor() joins it.
  void Stop();

  std::int64_t PingInterval() const { return pingInterval_; }
  bool KeepConnection() const { return keepConnection_; }

 private:
  void Execute() override;
  bool ShouldCancel();
  bool WaitForCancellation(DWORD ms);
  bool WaitForNextPing(std::int64_t ms);
  HRESULT Ping(int& sends);
  bool ShouldDisconnectByInactivity();
  bool SendPingRequest(int& sends);
  bool WaitForResult() override;
  // Written and read on this thread only: the reports of a ping come from
  // the exchange it runs.
  const TRequestMetadata& ReportedMetadata() const override { return pingMetadata_; }
  HRESULT ReadServerResponse();
  void DoOnError(HRESULT code);

  const std::int64_t pingInterval_;
  const std::int64_t onlyPingTimeout_;
  TRequestMetadata pingMetadata_;
  std::atomic<std::uint64_t> lastActionTickCount_;
  std::atomic<bool> keepConnection_{false};
  std::atomic<bool> forceDisconnectByInactivity_;
  TAsyncInvoker invoker_;
};

}  // namespace qv::transport
