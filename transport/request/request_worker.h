#pragma once
// The threads a server-link object runs its requests on, kept from one call
// to the next so that a call does not pay for starting a thread. A link's
// calls follow one another, so one thread is the rule; a request posted
// while every thread of the worker is busy gets a thread of its own in the
// worker, so that no request ever waits behind another (a request may wait
// for its caller's lock, and that caller for another request). Every
// thread is joined when the worker goes, after it has run every job posted;
// a thread whose job let go of the worker's last owner is not waited for,
// and keeps what it shares with the worker until it ends.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>
#include "platform/locks/ranked.h"
#include "platform/memory/block_shelf.h"

namespace qv::transport {

class TRequestWorker {
 public:
  TRequestWorker() = default;
  ~TRequestWorker();
  TRequestWorker(const TRequestWorker&) = delete;
  TRequestWorker& operator=(const TRequestWorker&) = delete;

  // Runs `job` on an idle thread of the worker, or on a new one, then
  // `finished` once that thread counts as idle again (so that a job posted
  // after `finished` was seen reuses it). Throws std::system_error when no
  // thread can be started; nothing has run then.
  void Post(std::function<void()> job, std::function<void()> finished = nullptr);
  // Threads started so far.
  std::size_t ThreadCount() const;
  // The ring beside a large answer's transfer, kept from one answer to the
  // next like the threads (one block of 8 MB at most, gone with the
  // worker), so that an answer does not fault in a fresh one.
  const std::shared_ptr<qv::sys::BlockShelf>& RingShelf() const { return ringShelf_; }

 private:
  struct Job {
    std::function<void()> run;
    std::function<void()> finished;
  };
  // Held by the worker and by each of its threads.
  struct State {
    qv::locks::Mutex mutex{qv::locks::Rank::kLeaf, "request worker"};
    std::condition_variable_any wake;
    std::deque<Job> jobs;
    std::vector<std::thread> threads;
    // Threads waiting for a job that no posted job has claimed yet.
    std::size_t idle = 0;
    bool stopping = false;
  };
  static void Run(const std::shared_ptr<State>& state);

  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::shared_ptr<qv::sys::BlockShelf> ringShelf_ = std::make_shared<qv::sys::BlockShelf>();
};

}  // namespace qv::transport
