#pragma once
// The fresh pages of a large buffer made present (MakePresent) ahead of
// whoever fills it, in steps of whole huge pages, so that each comes in one
// piece. The writer makes present the step it is about to write into when
// nobody has; helpers on other threads (Ahead) may make present the steps
// just ahead of it meanwhile: clearing 100 MB of fresh pages took the
// writer of a large answer's text about three times as long as decoding
// into them, and on a loaded virtual machine several times longer again.
// Helpers go from the far end of what they may do towards the writer, so
// that they meet it once instead of faulting the same pages at once.
//
// Never more than a short way ahead of what is written, so that a buffer
// reserved for more than is written (the text of multi-byte characters)
// holds at most that much more than was written.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>

#include "platform/memory/large_buffer.h"

namespace qv::sys {

class LargeBufferPages {
 public:
  // How far past what is written the helpers go: room for a step each of
  // two helpers and the one after.
  static constexpr std::size_t kLead = std::size_t{16} << 20;

  // Nothing for a buffer below kLargeBufferBytes.
  LargeBufferPages(const void* data, std::size_t bytes) {
    if (data == nullptr || bytes < kLargeBufferBytes) return;
    begin_ = reinterpret_cast<std::uintptr_t>(data);
    end_ = begin_ + bytes;
    base_ = begin_ & ~(kStep - 1);
    claimed_ = std::make_unique<std::atomic<bool>[]>(StepOf(end_ - 1) + 1);
  }
  LargeBufferPages(const LargeBufferPages&) = delete;
  LargeBufferPages& operator=(const LargeBufferPages&) = delete;

  // The writer: the first `bytes` of the buffer, now at `data`, are about
  // to be written. Once they would not fit, the buffer is about to move:
  // the helper stops before the old one goes, and nothing is done any more.
  void Before(const void* data, std::size_t bytes) {
    if (closed_ || reinterpret_cast<std::uintptr_t>(data) != begin_ || bytes == 0) return;
    if (bytes > end_ - begin_) {
      std::unique_lock lock(helpers_);
      closed_ = true;
      return;
    }
    written_.store(bytes, std::memory_order_relaxed);
    const std::size_t last = StepOf(begin_ + bytes - 1);
    // Without the kernel's help the writes fault the pages in.
    for (; next_ <= last && !failed_.load(std::memory_order_relaxed); ++next_) MakeStepPresent(next_);
    next_ = std::max(next_, last + 1);
  }

  // A helper, on any thread, as often as it likes while the writer writes:
  // the highest step nobody took of those up to kLead past what the writer
  // announced last; one step a time, so that a helper that also holds up
  // others (a job on a ring of chunks) does not hold them up long.
  void Ahead() {
    std::shared_lock lock(helpers_);
    if (closed_ || begin_ == 0 || failed_.load(std::memory_order_relaxed)) return;
    const std::size_t written = written_.load(std::memory_order_relaxed);
    const std::size_t writing = StepOf(begin_ + (written > 0 ? written - 1 : 0));
    const std::size_t top = StepOf(std::min(end_, begin_ + written + kLead) - 1);
    for (std::size_t step = top; step > writing; --step) {
      if (MakeStepPresent(step)) return;
    }
  }

 private:
  static constexpr std::uintptr_t kStep = std::uintptr_t{4} << 20;

  std::size_t StepOf(std::uintptr_t at) const { return static_cast<std::size_t>((at - base_) / kStep); }
  // By whoever claims the step first; false when someone had.
  bool MakeStepPresent(std::size_t step) {
    if (claimed_[step].exchange(true, std::memory_order_relaxed)) return false;
    const std::uintptr_t from = std::max(begin_, base_ + step * kStep);
    const std::uintptr_t to = std::min(end_, base_ + (step + 1) * kStep);
    if (!MakePresent(reinterpret_cast<const void* >(from), to - from)) failed_.store(true, std::memory_order_relaxed);
    return true;
  }

  std::uintptr_t begin_ = 0;
  std::uintptr_t end_ = 0;
  std::uintptr_t base_ = 0;  // the huge page the buffer starts in
  std::unique_ptr<std::atomic<bool>[]> claimed_;
  std::atomic<std::size_t> written_{0};
  // The kernel cannot make pages present: the writes fault them in.
  std::atomic<bool> failed_{false};
  // The writer's next step of its own.
  std::size_t next_ = 0;
  // Held by the helpers while they work, so that the writer can stop them.
  std::shared_mutex helpers_;
  bool closed_ = false;  // written by the writer, under helpers_
};

}  // namespace qv::sys
