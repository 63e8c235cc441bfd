#pragma once
// A digest over bytes that arrive piece by piece, computed on another
// thread while the pieces go on arriving. The SHA-256 check of a 50 MB
// answer takes about as long as the transfer itself; on the receiving
// thread it came after every piece, beside it the two overlap.
//
// The pieces a transfer hands over are only valid while it hands them
// over, so they are copied into a small ring of slots that the other
// thread digests in order; when the ring is full the receiving side waits
// for a slot, so memory stays bounded however fast the bytes come. The
// digest is that of the bytes in order, whatever the threads' timing.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/crypto/digest.h"

namespace qv::transport {

// Runs `job` on a thread other than the caller's; false when it cannot,
// and then the job never runs.
using RunBeside = std::function<bool(std::function<void()> job)>;

class DigestBeside {
 public:
  // The digest starts with `prefix`. When `run` refuses the job, every
  // piece is digested by Update itself.
  DigestBeside(crypto::DigestAlgorithm algorithm, std::string_view prefix, const RunBeside& run,
               std::size_t slotBytes = 256 * 1024, std::size_t slots = 4);
  // The job stops at its next slot; it keeps what it uses alive itself.
  ~DigestBeside();
  DigestBeside(const DigestBeside&) = delete;
  DigestBeside& operator=(const DigestBeside&) = delete;

  void Update(std::string_view bytes);
  // Waits until every piece is digested; once.
  std::vector<std::uint8_t> Final();
  // The job runs beside (false: Update digests the pieces).
  bool Beside() const { return shared_ != nullptr; }

 private:
  struct Shared;
  // Hands the slot being filled to the job.
  void Publish();

  // Until the job takes it over, and for good when there is none.
  crypto::Digest digest_;
  std::shared_ptr<Shared> shared_;
  std::size_t filled_ = 0;  // bytes in the slot being filled
};

}  // namespace qv::transport
