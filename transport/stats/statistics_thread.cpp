/*
 * Runs one worker thread per object, which alternates between estimating and waiting on the stop
 * event. The percentage is stored before the tick is signalled, so a woken caller reads the new
 * value. Stop ends the loop, and the thread then hands the total and first-data times to the
 * shared entry before it exits.
 */
#include "transport/stats/statistics_thread.h"

#include <exception>

#include "platform/system/clock.h"
#include "platform/system/event.h"
#include "platform/system/thread.h"
#include "platform/system/wait.h"
#include "platform/text/utf.h"
#include "shared/log/loger.h"
#include "shared/log/transport_log.h"
#include "transport/stats/progress_estimate.h"

namespace qv::transport {

TStatisticsThread::TStatisticsThread(std::shared_ptr<TFunctionStatistics> entry)
    : entry_(std::move(entry)),
      tick_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      stop_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {
  // Started last, because Execute uses both events at once.
  thread_ = qv::sys::UniqueHandle(qv::sys::StartThread([this](std::stop_token) { return Execute(); }));
}

TStatisticsThread::~TStatisticsThread() {
  Stop();
  // Execute works on this object's members, so they may not go before it has ended.
  WaitFor();
}

void TStatisticsThread::Stop() { SetEvent(stop_.get()); }

void TStatisticsThread::WaitFor() {
  if (thread_) WaitForSingleObject(thread_.get(), INFINITE);
}

DWORD TStatisticsThread::Execute() {
  shared::SetThreadLogName("TStatisticsThread");
  shared::TQvLoger& log = shared::TransportLog();
  try {
    log.Log(u"Starting StatisticsThread");
    qv::sys::Clock& clock = qv::sys::SystemClock();
    TProgressEstimate estimate(clock.Now());
    for (;;) {
      estimate.Estimate(*entry_, clock.Now());
      percentage_ = estimate.Percentage();
      SetEvent(tick_.get());
      // Doubles as the pause between estimates; the event stays set until a wait takes it, so an
      // early Stop is not lost.
      if (WaitForSingleObject(stop_.get(), 100) == WAIT_OBJECT_0) {
        log.Log(u"Terminate Call-Back Event received");
        // No tick follows this last estimate: read its percentage after WaitFor.
        if (!entry_->TimeBased) {
          estimate.Estimate(*entry_, clock.Now());
          percentage_ = estimate.Percentage();
        }
        break;
      }
    }
    const auto now = clock.Now();
    entry_->CallFinished(estimate.ElapsedMs(now), estimate.FirstDataMs(now));
  } catch (const std::exception& failure) {
    log.LogException(u"TStatisticsThread failed:", qv::text::Utf8ToUtf16(failure.what()));
  }
  shared::ClearThreadLogName();
  return 0;
}

}  // namespace qv::transport
