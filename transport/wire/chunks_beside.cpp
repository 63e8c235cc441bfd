#include "transport/wire/chunks_beside.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>

#include "platform/memory/block_shelf.h"
#include "platform/locks/ranked.h"

namespace qv::transport {

struct ChunksBeside::Shared {
  Shared(std::size_t slotBytes, std::size_t slots, std::shared_ptr<qv::sys::BlockShelf> from)
      : shelf(std::move(from)),
        ring(shelf ? shelf->Take(slotBytes * slots) : std::make_unique<qv::sys::PresentBlock>(slotBytes * slots)),
        sizes(slots),
        slotBytes(slotBytes) {}
  // Once no job holds the ring any more.
  ~Shared() {
    if (shelf) shelf->Put(std::move(ring));
  }

  // Slots every job is done with.
  std::size_t Released() const { return *std::min_element(consumed.begin(), consumed.end()); }
  std::size_t Slots() const { return sizes.size(); }
  // What a waiting side waits for: two slots (half a ring of four), not
  // half of a larger ring, so that a job as fast as the transfer is not
  // left idle while a large ring fills, yet is not woken per slot.
  std::size_t Batch() const { return std::min<std::size_t>(2, std::max<std::size_t>(1, Slots() / 2)); }

  // Job `k`: hands its consumer each slot, in order, until the last one or
  // until the owner lets go.
  void Run(std::size_t k) {
    std::unique_lock lock(mutex);
    if (abandoned) return;
    ++running;
    for (;;) {
      // A job that caught up waits for a batch of slots.
      if (consumed[k] == produced && !ended && !abandoned) {
        waiting[k] = true;
        changed.wait(lock, [&] { return produced - consumed[k] >= Batch() || ended || abandoned; });
        waiting[k] = false;
      }
      if (abandoned || consumed[k] == produced) break;
      const std::size_t slot = consumed[k] % Slots();
      lock.unlock();
      try {
        consumers[k](std::string_view(ring->data() + slot * slotBytes, sizes[slot]));
      } catch (...) {
        lock.lock();
        if (!failure) failure = std::current_exception();
        // The owner's wait for this job's slots ends with the failure.
        consumed[k] = produced;
        failed = true;
        break;
      }
      lock.lock();
      ++consumed[k];
      // The owner waits for a batch of slots to come free.
      if (ownerWaits && produced - Released() <= Slots() - Batch()) changed.notify_all();
    }
    --running;
    ++left;
    changed.notify_all();
  }

  qv::locks::Mutex mutex{qv::locks::Rank::kLeaf, "chunks beside"};
  std::condition_variable_any changed;
  std::vector<Consumer> consumers;
  // Present from the start: the shelf's block, kept from the last user,
  // or one made for this one (no shelf, or one of another size kept).
  std::shared_ptr<qv::sys::BlockShelf> shelf;
  std::unique_ptr<qv::sys::PresentBlock> ring;
  std::vector<std::size_t> sizes;  // bytes in each slot handed over
  const std::size_t slotBytes;
  // Slots handed over, and done by each job; slot n is ring slot n % slots.
  std::size_t produced = 0;
  std::vector<std::size_t> consumed;
  bool ended = false;      // no more slots come
  bool abandoned = false;  // the owner is going: stop
  bool failed = false;     // a consumer threw: the rest is not handed over
  std::exception_ptr failure;
  std::size_t running = 0;  // jobs inside the loop
  std::size_t left = 0;     // jobs that ran and left
  // Who waits, so that nobody is woken for nothing.
  std::vector<char> waiting;  // per job
  bool ownerWaits = false;
};

void ChunksBeside::Abandon(Shared& s) {
  std::unique_lock lock(s.mutex);
  s.abandoned = true;
  s.changed.notify_all();
  s.changed.wait(lock, [&s] { return s.running == 0; });
}

ChunksBeside::ChunksBeside(std::vector<Consumer> consumers, const RunBeside& run, std::size_t slotBytes,
                           std::size_t slots, std::shared_ptr<qv::sys::BlockShelf> shelf) {
  if (slotBytes == 0 || slots == 0) throw std::invalid_argument("a ring of chunks needs slots");
  std::shared_ptr<Shared> shared;
  try {
    Start(consumers, run, slotBytes, slots, std::move(shelf), shared);
  } catch (...) {
    // Jobs started before the failure would wait for slots forever.
    if (shared) Abandon(*shared);
    throw;
  }
  if (beside_ > 0) shared_ = std::move(shared);
}

void ChunksBeside::Start(std::vector<Consumer>& consumers, const RunBeside& run, std::size_t slotBytes,
                         std::size_t slots, std::shared_ptr<qv::sys::BlockShelf> shelf,
                         std::shared_ptr<Shared>& shared) {
  if (run) {
    shared = std::make_shared<Shared>(slotBytes, slots, std::move(shelf));
    // A job started reads its consumer while the next ones are added.
    shared->consumers.reserve(consumers.size());
    shared->consumed.reserve(consumers.size());
    shared->waiting.reserve(consumers.size());
  }
  for (Consumer& consumer : consumers) {
    if (run) {
      // In place before the job may start; taken back if it is refused.
      {
        std::lock_guard lock(shared->mutex);
        shared->consumers.push_back(std::move(consumer));
        shared->consumed.push_back(0);
        shared->waiting.push_back(0);
      }
      const std::size_t k = shared->consumers.size() - 1;
      if (run([shared, k] { shared->Run(k); })) {
        ++beside_;
        continue;
      }
      std::lock_guard lock(shared->mutex);
      consumer = std::move(shared->consumers.back());
      shared->consumers.pop_back();
      shared->consumed.pop_back();
      shared->waiting.pop_back();
    }
    inline_.push_back(std::move(consumer));
  }
}

ChunksBeside::~ChunksBeside() {
  if (shared_) Abandon(*shared_);
}

void ChunksBeside::Add(std::string_view bytes) {
  for (const Consumer& consumer : inline_) consumer(bytes);
  if (!shared_) return;
  Shared& s = *shared_;
  while (!bytes.empty()) {
    if (filled_ == 0) {
      // A slot is written again only once every job is done with it.
      std::unique_lock lock(s.mutex);
      if (s.failed) return;
      if (s.produced - s.Released() == s.Slots()) {
        s.ownerWaits = true;
        s.changed.wait(lock, [&s] { return s.produced - s.Released() <= s.Slots() - s.Batch() || s.failed; });
        s.ownerWaits = false;
        if (s.failed) return;
      }
    }
    const std::size_t slot = s.produced % s.Slots();
    const std::size_t take = std::min(bytes.size(), s.slotBytes - filled_);
    std::memcpy(s.ring->data() + slot * s.slotBytes + filled_, bytes.data(), take);
    filled_ += take;
    bytes.remove_prefix(take);
    if (filled_ == s.slotBytes) Publish();
  }
}

void ChunksBeside::Publish() {
  Shared& s = *shared_;
  bool wake;
  {
    std::lock_guard lock(s.mutex);
    s.sizes[s.produced % s.Slots()] = filled_;
    ++s.produced;
    wake = false;
    for (std::size_t k = 0; k < s.waiting.size(); ++k)
      wake = wake || (s.waiting[k] && s.produced - s.consumed[k] >= s.Batch());
  }
  filled_ = 0;
  if (wake) s.changed.notify_all();
}

void ChunksBeside::Finish() {
  if (finished_) throw std::logic_error("chunks finished twice");
  finished_ = true;
  if (!shared_) return;
  if (filled_ > 0) Publish();
  Shared& s = *shared_;
  std::unique_lock lock(s.mutex);
  s.ended = true;
  s.ownerWaits = true;
  s.changed.notify_all();
  s.changed.wait(lock, [&s, this] { return s.left == beside_; });
  s.ownerWaits = false;
  if (s.failure) std::rethrow_exception(s.failure);
}

}  // namespace qv::transport
