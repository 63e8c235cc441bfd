// The threads a link runs its requests on.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <thread>

#include "transport/request/request_worker.h"

namespace qv::transport {
namespace {

TEST(RequestWorker, CallsInTurnShareOneThreadThatIsNotTheCallers) {
  TRequestWorker worker;
  std::set<std::thread::id> ran;
  for (int i = 0; i < 5; ++i) {
    std::promise<void> finished;
    worker.Post([&] { ran.insert(std::this_thread::get_id()); }, [&] { finished.set_value(); });
    finished.get_future().wait();
  }
  EXPECT_EQ(worker.ThreadCount(), 1u);
  ASSERT_EQ(ran.size(), 1u);
  EXPECT_NE(*ran.begin(), std::this_thread::get_id());
}

TEST(RequestWorker, AJobPostedWhileAnotherRunsDoesNotWaitForIt) {
  TRequestWorker worker;
  std::promise<void> second;
  std::future<void> secondRan = second.get_future();
  std::atomic<bool> firstSawSecond{false};
  std::promise<void> firstDone;
  // The first job ends only once the second has run: one thread for both
  // would never get there (the bound turns that into a failure).
  worker.Post(
      [&] { firstSawSecond = secondRan.wait_for(std::chrono::seconds(30)) == std::future_status::ready; },
      [&] { firstDone.set_value(); });
  worker.Post([&] { second.set_value(); });
  firstDone.get_future().wait();
  EXPECT_TRUE(firstSawSecond);
  EXPECT_EQ(worker.ThreadCount(), 2u);
}

TEST(RequestWorker, EndingRunsWhatWasPostedAndJoinsItsThreads) {
  std::atomic<int> ran{0};
  {
    TRequestWorker worker;
    for (int i = 0; i < 8; ++i) worker.Post([&] { ++ran; });
  }
  EXPECT_EQ(ran.load(), 8);
}

TEST(RequestWorker, ItsLastOwnerMayLetGoOfItInsideAJob) {
  auto worker = std::make_shared<TRequestWorker>();
  TRequestWorker* posting = worker.get();
  std::promise<void> finished;
  // The thread goes on after the worker is gone: it counts itself idle and
  // reports the job finished with what it shares with the worker.
  posting->Post([owner = std::move(worker)]() mutable { owner.reset(); }, [&] { finished.set_value(); });
  EXPECT_EQ(finished.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
}

}  // namespace
}  // namespace qv::transport
