// Request statistics per function and the progress estimate built on them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "platform/system/fake_clock.h"
#include "platform/text/utf.h"
#include "transport/stats/progress_estimate.h"
#include "transport/stats/call_progress.h"
#include "transport/stats/vuvazad_statistics.h"

namespace qv::transport {
namespace {

using std::chrono::milliseconds;
using TimePoint = TProgressEstimate::TimePoint;

// Away from the clock's zero, so an estimate that used the time point itself and not the
// difference from the start would show up.
const TimePoint kStart = TimePoint(std::chrono::hours(5));

std::u16string Line(const std::vector<std::u16string>& lines, std::u16string_view prefix) {
  for (const auto& line : lines)
    if (line.starts_with(prefix)) return line.substr(prefix.size());
  return u"<none>";
}

TEST(ProgressEstimate, FirstCallStartsAtFiftyAndStaysAtMostNinetySix) {
  TFunctionStatistics entry(u"GetBugValue");
  // (ms since start, bytes received so far, bytes expected)
  const struct {
    int at;
    long long received;
    // The rows with an expected size of 0 must not lead to a division by zero, and the last one,
    // with far more bytes received than the single byte expected, must still stop at 96.
    long long total;
  } steps[] = {{0, 0, 0}, {100, 0, 0}, {200, 10, 0}, {300, 5000, 0}, {400, 5000, 10000}, {500, 1LL << 40, 1}};
  TProgressEstimate estimate(kStart);
  for (const auto& step : steps) {
    entry.BytesReceived = step.received;
    entry.BytesTotal = step.total;
    estimate.Estimate(entry, kStart + milliseconds(step.at));
    EXPECT_GE(estimate.Percentage(), 50) << step.at;
    EXPECT_LE(estimate.Percentage(), 96) << step.at;
  }
  // Without data the estimate of a first call is exactly 50.
  entry.BytesReceived = 0;
  // A new object is needed because the first one has already seen data. The 900 ms that have
  // passed do not move the estimate, as there is no earlier duration to measure them against.
  TProgressEstimate fresh(kStart);
  fresh.Estimate(entry, kStart + milliseconds(900));
  EXPECT_EQ(fresh.Percentage(), 50);
}

TEST(ProgressEstimate, HistoryGivesTheShareOfTheUsualTime) {
  TFunctionStatistics entry(u"F");
  // The share is elapsed time over the last duration: 250 of 1000 ms is 25 %. At 2000 ms it would
  // be 200 %, which is cut to 96.
  entry.LastDuration = 1000;
  entry.TimeToFirstData = 800;  // data usually starts at 80 %
  TProgressEstimate estimate(kStart);
  estimate.Estimate(entry, kStart + milliseconds(250));
  EXPECT_EQ(estimate.Percentage(), 25);
  estimate.Estimate(entry, kStart + milliseconds(2000));
  EXPECT_EQ(estimate.Percentage(), 96);  // late calls stop below the end
  EXPECT_EQ(estimate.ElapsedMs(kStart + milliseconds(2000)), 2000);
  // Data seen at 2000 ms is the call's time to first data.
  entry.BytesReceived = 10;
  estimate.Estimate(entry, kStart + milliseconds(2000));
  // The moment is fixed by the Estimate call that first saw bytes, so asking 500 ms later still
  // gives 2000.
  EXPECT_EQ(estimate.FirstDataMs(kStart + milliseconds(2500)), 2000);
}

TEST(ProgressEstimate, FileTransfersReportTheShareOfBytes) {
  TFunctionStatistics entry(u"Download");
  // Switches the estimate from time to bytes: 60 of 200 is 30 %. No time passes in this test, so
  // the result cannot come from the clock. For the upload BytesSent is counted instead, and 150 of
  // 200 is 75 %.
  entry.TimeBased = false;
  entry.BytesTotal = 200;
  entry.BytesReceived = 60;
  TProgressEstimate estimate(kStart);
  estimate.Estimate(entry, kStart);
  EXPECT_EQ(estimate.Percentage(), 30);
  entry.Direction = TransferDirection::kUpload;
  entry.BytesSent = 150;
  estimate.Estimate(entry, kStart);
  EXPECT_EQ(estimate.Percentage(), 75);
}

TEST(FunctionStatistics, TrafficAndAnswerSizes) {
  TFunctionStatistics entry(u"F");
  entry.UpdateTraffic(TransferDirection::kDownload, 0, 100);
  entry.UpdateTraffic(TransferDirection::kDownload, 0, 50);
  EXPECT_EQ(entry.BytesReceived, 150);
  EXPECT_EQ(entry.Transactions, 2);
  entry.ResponseFinished();
  // Clears the byte count of the current answer but keeps the totals over all answers. The second
  // answer therefore counts as 30 and not 180, while the sum still reaches 150 + 30 = 180.
  entry.Reset();
  entry.UpdateTraffic(TransferDirection::kDownload, 0, 30);
  entry.ResponseFinished();
  EXPECT_EQ(entry.MaxResponseBytes, 150);
  EXPECT_EQ(entry.MinResponseBytes, 30);
  EXPECT_EQ(entry.TotalResponseBytes, 180);
  // For an upload the 500 becomes the expected total and the 120 is added to the bytes sent.
  entry.UpdateTraffic(TransferDirection::kUpload, 500, 120);
  EXPECT_EQ(entry.BytesSent, 120);
  EXPECT_EQ(entry.BytesTotal, 500);
  EXPECT_EQ(entry.Transactions, 3);  // uploads are no received chunks
}

TEST(VuvazadStatistics, EntriesByNameWithoutRegardToCase) {
  TVuvazadStatistics statistics;
  auto a = statistics.GetOrCreate(u"Login");
  EXPECT_EQ(statistics.GetOrCreate(u"LOGIN"), a);
  auto b = statistics.GetOrCreate(u"GetBugValue");
  EXPECT_EQ(statistics.Count(), 2);
  EXPECT_EQ(statistics.Item(0), b);  // name order
  EXPECT_EQ(statistics.Item(1), a);
  // An index outside the list, on either side, gives the entry with the empty name and not null,
  // so callers can use the result without a check.
  EXPECT_EQ(statistics.Item(5), statistics.GetOrCreate(u""));
  EXPECT_EQ(statistics.Item(-1)->FunctionName(), u"");
}

TEST(CallProgress, EstimatesEveryTickAndRecordsEachCallsDurationOnTheClock) {
  qv::sys::FakeClock clock;
  TVuvazadStatistics statistics;
  const auto entry = statistics.GetOrCreate(u"GetBugValue");
  for (int duration : {1000, 3000}) {
    TCallProgress progress(entry, clock);
    // Without history the first estimate is 50; with it, 0 at the start.
    EXPECT_EQ(progress.Percentage(), duration == 1000 ? 50 : 0);
    EXPECT_EQ(progress.MsToNextTick(), TCallProgress::kTickMs);
    clock.Advance(milliseconds(60));
    EXPECT_EQ(progress.MsToNextTick(), 40u);
    clock.Advance(milliseconds(duration - 60));
    // An overdue tick gives 0, not a negative or wrapped number. Tick then starts a full interval
    // from the current time and does not make up for the ones missed.
    EXPECT_EQ(progress.MsToNextTick(), 0u);
    progress.Tick();
    EXPECT_EQ(progress.MsToNextTick(), TCallProgress::kTickMs);
    EXPECT_GE(progress.Percentage(), duration == 1000 ? 50 : 0);
    EXPECT_LE(progress.Percentage(), 96);
    progress.Finish();
    progress.Finish();  // counted once
  }
  {
    // A call that ends by an error is recorded too.
    TCallProgress progress(entry, clock);
    // Finish is not called here; leaving the block destroys the object, and that records the 2000
    // ms.
    clock.Advance(milliseconds(2000));
  }
  EXPECT_EQ(entry->Calls, 3);
  const auto lines = statistics.DumpLines();
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], u"--------------------- Statistics ------------------");
  EXPECT_EQ(lines[1], u"GetBugValue");
  EXPECT_EQ(Line(lines, u"Execution Time for First Call: "), u"1000");
  EXPECT_EQ(Line(lines, u"Execution Time for Last Call: "), u"2000");
  // (1000 + 3000 + 2000) / 3 = 2000. A second Finish that counted would change both this and the
  // number of calls.
  EXPECT_EQ(Line(lines, u"Average Execution Time: "), u"2000");
  EXPECT_EQ(Line(lines, u"Total Calls: "), u"3");
  // No answer was finished in this test, so the average must come out as 0 without dividing by
  // zero.
  EXPECT_EQ(Line(lines, u"AverageBytesInResponse: "), u"0");
}

}  // namespace
}  // namespace qv::transport
