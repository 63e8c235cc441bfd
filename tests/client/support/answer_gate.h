#pragma once
// Holds a fake server's answer until the test opens the gate, so that a
// test meets a worker while its request waits for the server.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace qv::testing {

class AnswerGate {
 public:
  // A real-time bound only against a test that would otherwise hang; the
  // waits end on the hand-off they wait for.
  static constexpr auto kHangLimit = std::chrono::seconds(30);

  // The server's side: waits until the gate is open.
  void Arrive() {
    std::unique_lock lock(lock_);
    ++arrived_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  bool AwaitArrival() {
    std::unique_lock lock(lock_);
    return changed_.wait_for(lock, kHangLimit, [this] { return arrived_ > 0; });
  }
  void Open() {
    const std::lock_guard lock(lock_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int arrived_ = 0;
  bool open_ = false;
};

}  // namespace qv::testing
