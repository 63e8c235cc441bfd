/*
 * Feeds every piece of an answer to the optional digest and the decoder, either directly in Append
 * or through a ChunksBeside ring whose jobs run on other threads. The constructor chooses the path
 * once, and Append and Finish follow it by testing beside_. Signature must wait for Finish,
 * because until then a job may still be updating the digest.
 */
#include "transport/wire/answer_stream.h"

#include <algorithm>
#include <vector>

#include "platform/crypto/hex.h"
#include "platform/text/utf.h"

namespace qv::transport {

AnswerStream::AnswerStream(std::optional<std::u16string_view> signatureIdentifier, std::uint64_t size,
                           std::uint64_t reserveLimit, std::size_t keptBytes, const RunBeside& run,
                           std::shared_ptr<qv::sys::BlockShelf> ringShelf)
    : decoder_(size <= reserveLimit ? static_cast<std::size_t>(size) : 0), keptBytes_(keptBytes) {
  // The identifier is hashed before any job exists, so it precedes the answer's bytes just as in
  // BodySignature.
  if (signatureIdentifier) {
    digest_.emplace(crypto::DigestAlgorithm::kSha256);
    digest_->Update(text::Utf16ToUtf8(*signatureIdentifier));
  }
  if (run && size >= kBesideFrom) {
    std::vector<ChunksBeside::Consumer> consumers;
    if (digest_) consumers.emplace_back([this](std::string_view piece) { digest_->Update(piece); });
    consumers.emplace_back([this](std::string_view piece) { decoder_.Append(piece); });
    // The text's fresh pages, made present beside the decoding by two
    // jobs as the pieces come (they need none of their bytes): on a loaded
    // machine one alone took longer than the digest.
    if (decoder_.LargeText()) {
      for (int helper = 0; helper < 2; ++helper)
        consumers.emplace_back([this](std::string_view) { decoder_.MakePagesPresentAhead(); });
    }
    // Rounded up to whole slots: 1 MB gives 4 slots of 256 KB, and from 8 MB on the cap of 32
    // holds.
    const std::uint64_t slots = std::min<std::uint64_t>(kRingSlots, (size + kRingSlotBytes - 1) / kRingSlotBytes);
    beside_ = std::make_unique<ChunksBeside>(std::move(consumers), run, kRingSlotBytes, static_cast<std::size_t>(slots),
                                             std::move(ringShelf));
  }
}

void AnswerStream::Append(std::string_view bytes) {
  if (start_.size() < keptBytes_) start_.append(bytes.substr(0, keptBytes_ - start_.size()));
  size_ += bytes.size();
  if (beside_) {
    beside_->Add(bytes);
    return;
  }
  if (digest_) digest_->Update(bytes);
  decoder_.Append(bytes);
}

DecodedAnswer AnswerStream::Finish() {
  // What a job threw is rethrown here, before the decoder is asked for a text that may lack
  // pieces.
  if (beside_) beside_->Finish();
  return decoder_.Finish();
}

std::string AnswerStream::Signature() {
  if (!digest_) return std::string();
  return crypto::HexEncode(digest_->Final(), crypto::HexCase::kUpper);
}

}  // namespace qv::transport
