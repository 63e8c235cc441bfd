// A module whose unload waits for a thread that takes its first ranked lock
// only once the unload has begun: the way a library's teardown joins its
// watcher threads.
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/locks/ranked.h"

namespace {

class LateLocker {
 public:
  LateLocker()
      : thread_([this] {
          {
            std::unique_lock hold(mutex_);
            wake_.wait(hold, [this] { return going_; });
          }
          qv::locks::Mutex late(qv::locks::Rank::kLeaf, "unload probe");
          std::lock_guard taken(late);
        }) {}

  ~LateLocker() {
    {
      std::lock_guard hold(mutex_);
      going_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool going_ = false;
  std::thread thread_;
};

LateLocker g_locker;

}  // namespace
