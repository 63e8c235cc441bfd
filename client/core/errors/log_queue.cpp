/*
 * Keeps trace texts under one mutex between the code that pushes them and the code that takes them
 * in batches. Reset changes the level under the same lock that Push checks it under, so nothing
 * enters once the queue has closed.
 */
#include "client/core/errors/log_queue.h"
#include "platform/locks/ranked.h"

std::atomic<CLogMQ*> g_pLogMQ{nullptr};

void CLogMQ::Push(int recordLevel, std::u16string text) {
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  // Checked again under the lock: the queue may have closed meanwhile.
  if (!Admits(recordLevel)) return;
  texts_.push_back(std::move(text));
}

// Texts are joined with nothing between them, and an empty queue gives 0 at once instead of
// waiting.
std::size_t CLogMQ::TakeBatch(std::u16string& batch, std::size_t max) {
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  std::size_t moved = 0;
  for (; moved < max && !texts_.empty(); ++moved) {
    batch += texts_.front();
    texts_.pop_front();
  }
  return moved;
}

std::size_t CLogMQ::Length() const {
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  return texts_.size();
}

void CLogMQ::Reset(int level) {
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  texts_.clear();
  level_.store(level, std::memory_order_release);
}
