/*
 * Moves hashing off the calling thread: Update copies bytes into ring slots, Publish hands a slot
 * over by raising produced, and the job in Shared::Run digests it and raises consumed. The mutex
 * guards the counters and flags, while slot bytes are copied and hashed outside it, since a slot
 * belongs to one side at a time. The digest lives in Shared while a job has it and in digest_
 * otherwise.
 */
#include "transport/wire/digest_beside.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace qv::transport {

struct DigestBeside::Shared {
  Shared(crypto::Digest&& d, std::size_t slotBytes, std::size_t slots)
      : digest(std::move(d)),
        ring(std::make_unique_for_overwrite<char[]>(slotBytes * slots)),
        sizes(slots),
        slotBytes(slotBytes) {}

  // The job: digests each slot handed over, in order, until the last one
  // or until the owner lets go.
  void Run() {
    std::unique_lock lock(mutex);
    for (;;) {
      jobWaits = true;
      changed.wait(lock, [this] { return consumed < produced || ended || abandoned; });
      jobWaits = false;
      // ended alone does not stop the job: slots still outstanding are digested first, and the
      // loop ends once consumed has caught up. abandoned stops it at once.
      if (abandoned || consumed == produced) break;
      const std::size_t slot = consumed % sizes.size();
      // Hashing runs unlocked so that the owner can fill other slots meanwhile; this one is not
      // rewritten before consumed moves past it.
      lock.unlock();
      try {
        digest->Update(std::string_view(ring.get() + slot * slotBytes, sizes[slot]));
      } catch (...) {
        lock.lock();
        failure = std::current_exception();
        break;
      }
      lock.lock();
      ++consumed;
      if (ownerWaits) changed.notify_all();
    }
    jobLeft = true;
    changed.notify_all();
  }

  std::mutex mutex;
  std::condition_variable changed;
  std::optional<crypto::Digest> digest;
  std::unique_ptr<char[]> ring;
  std::vector<std::size_t> sizes;  // bytes in each slot handed over
  const std::size_t slotBytes;
  // Slots handed over and digested so far; slot k is ring slot k % slots.
  std::size_t produced = 0;
  std::size_t consumed = 0;
  bool ended = false;      // no more slots come
  bool abandoned = false;  // the owner is gone: stop
  bool jobLeft = false;
  std::exception_ptr failure;
  // Who waits, so that nobody is woken for nothing.
  bool jobWaits = false;
  bool ownerWaits = false;
};

DigestBeside::DigestBeside(crypto::DigestAlgorithm algorithm, std::string_view prefix, const RunBeside& run,
                           std::size_t slotBytes, std::size_t slots)
    : digest_(algorithm) {
  if (slotBytes == 0 || slots == 0) throw std::invalid_argument("a digest ring needs slots");
  digest_.Update(prefix);
  if (!run) return;
  auto shared = std::make_shared<Shared>(std::move(digest_), slotBytes, slots);
  // The job holds its own reference, so ring and digest outlive this object if the job is still
  // running when the destructor returns.
  if (run([shared] { shared->Run(); })) {
    shared_ = std::move(shared);
  } else {
    // Refused: the digest comes back with the prefix already in it, so Update can go on from
    // there.
    digest_ = std::move(*shared->digest);
  }
}

DigestBeside::~DigestBeside() {
  if (!shared_) return;
  {
    std::lock_guard lock(shared_->mutex);
    shared_->abandoned = true;
  }
  shared_->changed.notify_all();
}

void DigestBeside::Update(std::string_view bytes) {
  if (!shared_) {
    digest_.Update(bytes);
    return;
  }
  Shared& s = *shared_;
  while (!bytes.empty()) {
    // Needed only at the start of a slot: once bytes are in it, it stays the owner's until
    // Publish.
    if (filled_ == 0) {
      // A slot is written only once the job is done with it.
      std::unique_lock lock(s.mutex);
      if (s.produced - s.consumed == s.sizes.size()) {
        s.ownerWaits = true;
        s.changed.wait(lock, [&s] { return s.produced - s.consumed < s.sizes.size(); });
        s.ownerWaits = false;
      }
    }
    const std::size_t slot = s.produced % s.sizes.size();
    // With 200 KB in a 256 KB slot, a piece of 100 KB is split: 56 KB fill and publish this slot,
    // 44 KB open the next.
    const std::size_t take = std::min(bytes.size(), s.slotBytes - filled_);
    std::memcpy(s.ring.get() + slot * s.slotBytes + filled_, bytes.data(), take);
    filled_ += take;
    bytes.remove_prefix(take);
    if (filled_ == s.slotBytes) Publish();
  }
}

void DigestBeside::Publish() {
  Shared& s = *shared_;
  bool wake;
  {
    std::lock_guard lock(s.mutex);
    s.sizes[s.produced % s.sizes.size()] = filled_;
    ++s.produced;
    wake = s.jobWaits;
  }
  filled_ = 0;
  if (wake) s.changed.notify_all();
}

std::vector<std::uint8_t> DigestBeside::Final() {
  if (!shared_) return digest_.Final();
  Shared& s = *shared_;
  // The partly filled slot must go out before ended is set, or the job could leave without
  // digesting it.
  if (filled_ > 0) Publish();
  std::unique_lock lock(s.mutex);
  if (s.ended) throw std::logic_error("digest finished twice");
  s.ended = true;
  s.ownerWaits = true;
  s.changed.notify_all();
  s.changed.wait(lock, [&s] { return s.jobLeft; });
  s.ownerWaits = false;
  if (s.failure) std::rethrow_exception(s.failure);
  return s.digest->Final();
}

}  // namespace qv::transport
