#pragma once
// The final answer taken in piece by piece as it arrives, so that a large
// answer is never held as bytes as well as text: each piece is decoded into
// the caller's UTF-16 text, hashed for the X-QV-ID check, and its first
// bytes are kept for what looks at the answer's start (the special answers,
// the log line, error texts).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/crypto/digest.h"
#include "transport/wire/answer_decoding.h"
#include "transport/wire/chunks_beside.h"

namespace qv::transport {

// Below this the hand-overs to other threads cost more than the work they
// would take off the receiving thread.
inline constexpr std::uint64_t kBesideFrom = std::uint64_t{1} << 20;

// The ring between the receiving thread and the jobs beside it, at most
// 8 MB (never more than the answer): with 1 MB the receiver stopped for a
// job about fifty times per 50 MB answer, each time a job waited a
// millisecond or two for a core, and took half as long again as with 8 MB.
inline constexpr std::size_t kRingSlotBytes = 256 * 1024;
inline constexpr std::size_t kRingSlots = 32;

class AnswerStream {
 public:
  // `signatureIdentifier`: the signature is computed as BodySignature
  // does; none without it. `size`: the bytes announced (room for their text
  // is reserved once when it is at most `reserveLimit`). With `run`, an
  // answer of kBesideFrom bytes and more is hashed and decoded on the
  // threads it gives while the answer arrives, through a ring taken from
  // `ringShelf` when one is given (see ChunksBeside).
  AnswerStream(std::optional<std::u16string_view> signatureIdentifier, std::uint64_t size,
               std::uint64_t reserveLimit, std::size_t keptBytes, const RunBeside& run = nullptr,
               std::shared_ptr<qv::sys::BlockShelf> ringShelf = nullptr);
  AnswerStream(const AnswerStream&) = delete;
  AnswerStream& operator=(const AnswerStream&) = delete;

  void Append(std::string_view bytes);
  // After the last piece.
  DecodedAnswer Finish();

  // The first `keptBytes` bytes.
  const std::string& Start() const { return start_; }
  std::uint64_t Size() const { return size_; }
  // The signature over everything appended (empty without an identifier);
  // once, after Finish.
  std::string Signature();

 private:
  AnswerDecoder decoder_;
  std::optional<crypto::Digest> digest_;
  std::string start_;
  std::size_t keptBytes_;
  std::uint64_t size_ = 0;
  // Last, so that its jobs are gone before what they work on.
  std::unique_ptr<ChunksBeside> beside_;
};

}  // namespace qv::transport
