#pragma once
// The trace queue: record texts waiting for the trace writer, first in,
// first out. Its level decides which records it takes: 1 errors only,
// 2 everything; a closed queue (level 0) takes nothing.
#include <atomic>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>
#include "platform/locks/ranked.h"

class CLogMQ {
 public:
  static constexpr int kClosed = 0;
  static constexpr int kErrors = 1;
  static constexpr int kEverything = 2;

  explicit CLogMQ(int level) : level_(level) {}
  CLogMQ(const CLogMQ&) = delete;
  CLogMQ& operator=(const CLogMQ&) = delete;

  int Level() const { return level_.load(std::memory_order_acquire); }
  // Whether a record of this level (2 ordinary, 1 error) is taken.
  bool Admits(int recordLevel) const { return Level() >= recordLevel; }

  // Appends the text of a record of this level when the queue admits it.
  void Push(int recordLevel, std::u16string text);
  // Moves up to `max` texts from the front, in order, to the end of
  // `batch`; returns how many were moved.
  std::size_t TakeBatch(std::u16string& batch, std::size_t max);
  std::size_t Length() const;

  // Opens the queue at a level, or closes it (kClosed) and drops what it
  // holds.
  void Reset(int level);

 private:
  mutable qv::locks::Mutex mutex_{qv::locks::Rank::kInnermost, "trace queue"};
  std::deque<std::u16string> texts_;
  std::atomic<int> level_;
};

// The queue of the module's trace log; null while tracing is off. Records
// take it when they open.
extern std::atomic<CLogMQ*> g_pLogMQ;
