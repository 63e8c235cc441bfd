#include "transport/request/request_worker.h"

#include <system_error>

namespace qv::transport {

TRequestWorker::~TRequestWorker() {
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    threads.swap(state_->threads);
  }
  state_->wake.notify_all();
  for (std::thread& thread : threads) {
    // The last owner may let go of the worker from inside a job: that
    // thread goes on with the state it holds, after the worker is gone.
    if (thread.get_id() == std::this_thread::get_id())
      thread.detach();
    else
      thread.join();
  }
}

void TRequestWorker::Post(std::function<void()> job, std::function<void()> finished) {
  State& state = *state_;
  std::unique_lock lock(state.mutex);
  if (state.idle > 0) {
    --state.idle;
    state.jobs.push_back(Job{std::move(job), std::move(finished)});
    lock.unlock();
    state.wake.notify_one();
    return;
  }
  state.jobs.push_back(Job{std::move(job), std::move(finished)});
  try {
    state.threads.emplace_back([state = state_] { Run(state); });
  } catch (const std::system_error&) {
    state.jobs.pop_back();
    throw;
  }
}

std::size_t TRequestWorker::ThreadCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->threads.size();
}

void TRequestWorker::Run(const std::shared_ptr<State>& shared) {
  State& state = *shared;
  std::unique_lock lock(state.mutex);
  for (;;) {
    state.wake.wait(lock, [&state] { return state.stopping || !state.jobs.empty(); });
    if (state.jobs.empty()) return;
    Job job = std::move(state.jobs.front());
    state.jobs.pop_front();
    lock.unlock();
    job.run();
    // What the job holds goes before the thread counts as idle again.
    job.run = nullptr;
    lock.lock();
    ++state.idle;
    if (job.finished) {
      lock.unlock();
      job.finished();
      job.finished = nullptr;
      lock.lock();
    }
  }
}

}  // namespace qv::transport
