#include "transport/request/request_worker.h"

#include <system_error>

namespace qv::transport {

TRequestWorker::~TRequestWorker() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    threads.swap(threads_);
  }
  wake_.notify_all();
  for (std::thread& thread : threads) {
    // The last owner may let go of the worker from inside a job.
    if (thread.get_id() == std::this_thread::get_id())
      thread.detach();
    else
      thread.join();
  }
}

void TRequestWorker::Post(std::function<void()> job, std::function<void()> finished) {
  std::unique_lock lock(mutex_);
  if (idle_ > 0) {
    --idle_;
    jobs_.push_back(Job{std::move(job), std::move(finished)});
    lock.unlock();
    wake_.notify_one();
    return;
  }
  jobs_.push_back(Job{std::move(job), std::move(finished)});
  try {
    threads_.emplace_back([this] { Run(); });
  } catch (const std::system_error&) {
    jobs_.pop_back();
    throw;
  }
}

std::size_t TRequestWorker::ThreadCount() const {
  std::lock_guard lock(mutex_);
  return threads_.size();
}

void TRequestWorker::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
    if (jobs_.empty()) return;
    Job job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    job.run();
    // What the job holds goes before the thread counts as idle again.
    job.run = nullptr;
    lock.lock();
    ++idle_;
    if (job.finished) {
      lock.unlock();
      job.finished();
      job.finished = nullptr;
      lock.lock();
    }
  }
}

}  // namespace qv::transport
