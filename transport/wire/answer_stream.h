#pragma once
// The final answer taken in piece by piece as it arrives, so that a large
// answer is never held as bytes as well as text: each piece is decoded into
// the caller's UTF-16 text, hashed for the X-QV-ID check, and its first
// bytes are kept for what looks at the answer's start (the special answers,
// the log line, error texts).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/crypto/digest.h"
#include "transport/wire/answer_decoding.h"

namespace qv::transport {

class AnswerStream {
 public:
  // `signatureIdentifier`: the signature is computed as BodySignature
  // does; none without it. `size`: the bytes announced (room for their text
  // is reserved once when it is at most `reserveLimit`).
  AnswerStream(std::optional<std::u16string_view> signatureIdentifier, std::uint64_t size,
               std::uint64_t reserveLimit, std::size_t keptBytes);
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
};

}  // namespace qv::transport
