// The invoker that delivers the keep-alive thread's findings: in order, on
// a thread of its own, never after it was told to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "transport/ping/async_invoker.h"

namespace qv::transport::testing {
namespace {

// Shared by the test and the invoker's thread, so the lists are touched only under the mutex.
// Tests declare it before the invoker, so that it is destroyed after it.
struct Recorder {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int> calls;
  std::vector<std::thread::id> threads;

  // The predicate is checked before waiting, so calls that came earlier are not missed. False
  // means that ten seconds passed without reaching n.
  bool AwaitCount(std::size_t n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(10), [&] { return calls.size() >= n; });
  }
};

class RecordingInvokee final : public TInvokee {
 public:
  RecordingInvokee(Recorder& recorder, int id, bool fail = false) : recorder_(recorder), id_(id), fail_(fail) {}
  void Invoke() override {
    {
      std::lock_guard lock(recorder_.mutex);
      recorder_.calls.push_back(id_);
      recorder_.threads.push_back(std::this_thread::get_id());
    }
    recorder_.changed.notify_all();
    // Thrown after the call is recorded and announced, so a failing invokee counts like any other.
    if (fail_) throw std::runtime_error("sink failed");
  }
  const char* ClassName() const override { return "RecordingInvokee"; }

 private:
  Recorder& recorder_;
  int id_;
  bool fail_;
};

TEST(MainThreadInvoker, CallsInQueueOrderOnItsOwnThread) {
  Recorder recorder;
  TMainThreadInvoker invoker;
  for (int id = 1; id <= 5; ++id) invoker.Add(std::make_unique<RecordingInvokee>(recorder, id, id == 2));
  ASSERT_TRUE(recorder.AwaitCount(5));
  // The invoker's thread is still alive here, so reading the lists needs the lock.
  std::lock_guard lock(recorder.mutex);
  EXPECT_EQ(recorder.calls, (std::vector<int>{1, 2, 3, 4, 5}));  // a failing one does not stop the rest
  for (const auto& thread : recorder.threads) EXPECT_NE(thread, std::this_thread::get_id());
}

TEST(MainThreadInvoker, NothingRunsOnceTerminated) {
  Recorder recorder;
  TMainThreadInvoker invoker;
  // Termination comes first, so the invokee added next is handed over but never called.
  invoker.Terminate();
  invoker.Add(std::make_unique<RecordingInvokee>(recorder, 99));
  std::lock_guard lock(recorder.mutex);
  EXPECT_TRUE(recorder.calls.empty());
}

TEST(MainThreadInvoker, TwoInvokersEachWakeForTheirOwnWork) {
  Recorder first, second;
  TMainThreadInvoker one, two;
  // Interleaved adding keeps both queues busy together; a wake-up that went to the wrong invoker
  // would leave one of the waits to run out.
  for (int i = 0; i < 50; ++i) {
    one.Add(std::make_unique<RecordingInvokee>(first, i));
    two.Add(std::make_unique<RecordingInvokee>(second, i));
  }
  EXPECT_TRUE(first.AwaitCount(50));
  EXPECT_TRUE(second.AwaitCount(50));
}

}  // namespace
}  // namespace qv::transport::testing
