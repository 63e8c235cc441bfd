#pragma once
// One PresentBlock kept from one user to the next, for a buffer made for
// every large answer (the ring between the receiving thread and the jobs
// beside it). A block mapped afresh for each answer is fresh memory each
// time, and on this kind of virtual machine memory given back is soon taken
// back by the host: faulting 8 MB in again cost the receiving thread 1-140
// ms before it could take the answer's first byte. The shelf holds at most
// one block, so what stays between answers is bounded by that block, and
// it goes with the shelf's owner.
#include <atomic>
#include <cstddef>
#include <memory>

#include "platform/memory/large_buffer.h"

namespace qv::sys {

class BlockShelf {
 public:
  BlockShelf() = default;
  ~BlockShelf() { delete kept_.exchange(nullptr); }
  BlockShelf(const BlockShelf&) = delete;
  BlockShelf& operator=(const BlockShelf&) = delete;

  // The kept block when it has `bytes`, otherwise a new one (a kept block
  // of another size is let go). Throws std::bad_alloc as PresentBlock does.
  std::unique_ptr<PresentBlock> Take(std::size_t bytes) {
    std::unique_ptr<PresentBlock> kept(kept_.exchange(nullptr));
    if (kept && kept->size() == bytes) return kept;
    kept.reset();
    return std::make_unique<PresentBlock>(bytes);
  }

  // Keeps `block` for the next Take unless one is kept already (two
  // answers at once: the second block goes).
  void Put(std::unique_ptr<PresentBlock> block) {
    PresentBlock* none = nullptr;
    if (block && kept_.compare_exchange_strong(none, block.get())) block.release();
  }

 private:
  std::atomic<PresentBlock*> kept_{nullptr};
};

}  // namespace qv::sys
