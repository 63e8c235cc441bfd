#pragma once
// Work on bytes that arrive chunk by chunk, done on other threads while the
// chunks go on arriving. A 50 MB answer's SHA-256 check and its decoding
// into the caller's text each took about as long as the transfer itself on
// the receiving thread; beside it, the three overlap.
//
// The chunks a transfer hands over are only valid while it hands them
// over, so they are copied once into a small ring of slots that every job
// works through in order; a slot is written again only once every job is
// done with it, and when the ring is full the receiving side waits, so
// memory stays bounded however fast the bytes come. Each consumer gets
// every byte in order, in chunks whose cuts depend on the slots, so a
// consumer must give the same result however its bytes are cut.
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace qv::sys {
class BlockShelf;
}

namespace qv::transport {

// Runs `job` on a thread other than the caller's; false when it cannot,
// and then the job never runs.
using RunBeside = std::function<bool(std::function<void()> job)>;

class ChunksBeside {
 public:
  using Consumer = std::function<void(std::string_view chunk)>;

  // Each consumer runs as a job through `run`; one that `run` refuses
  // (every one, without `run`) is called by Add itself. With `shelf`, the
  // ring is taken from it and put back once the jobs are done with it.
  ChunksBeside(std::vector<Consumer> consumers, const RunBeside& run, std::size_t slotBytes = 256 * 1024,
               std::size_t slots = 4, std::shared_ptr<qv::sys::BlockShelf> shelf = nullptr);
  // Jobs stop at their next slot and are waited for: the consumers are
  // never called once this returns. A job that starts later does nothing.
  ~ChunksBeside();
  ChunksBeside(const ChunksBeside&) = delete;
  ChunksBeside& operator=(const ChunksBeside&) = delete;

  void Add(std::string_view bytes);
  // Waits until every consumer had every chunk, and rethrows what a job's
  // consumer threw; once.
  void Finish();
  // Consumers that run beside.
  std::size_t Beside() const { return beside_; }

 private:
  struct Shared;
  // Stops the jobs at their next slot and waits until none is inside its
  // loop any more.
  static void Abandon(Shared& s);
  void Start(std::vector<Consumer>& consumers, const RunBeside& run, std::size_t slotBytes, std::size_t slots,
             std::shared_ptr<qv::sys::BlockShelf> shelf, std::shared_ptr<Shared>& shared);
  // Hands the slot being filled to the jobs.
  void Publish();
  void WaitForJobs();

  std::vector<Consumer> inline_;  // called by Add
  std::size_t beside_ = 0;
  // The ring and the jobs' consumers; null when none runs beside.
  std::shared_ptr<Shared> shared_;
  std::size_t filled_ = 0;  // bytes in the slot being filled
  bool finished_ = false;
};

}  // namespace qv::transport
