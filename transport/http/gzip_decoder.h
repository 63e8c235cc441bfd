#pragma once
// Decompresses a gzip body (RFC 1952) as it arrives. Each member's trailer
// (CRC-32 and length) is checked; a body that ends inside a member, or
// that continues with anything but another member, is corrupt. The output
// leaves in pieces of at most kPieceSize bytes, and stops at a limit, so
// that a small body cannot make a huge one at once.
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

namespace qv::transport {

class GzipDecoder {
 public:
  static constexpr std::size_t kPieceSize = 16384;

  explicit GzipDecoder(std::uint64_t limit = std::numeric_limits<std::uint64_t>::max());
  ~GzipDecoder();
  GzipDecoder(const GzipDecoder&) = delete;
  GzipDecoder& operator=(const GzipDecoder&) = delete;

  // Hands the decompressed bytes of `input` to `sink` piece by piece; false
  // once the data is corrupt or the output would pass the limit (and for
  // every later call).
  bool Feed(std::string_view input, const std::function<void(std::string_view piece)>& sink);
  // The same, appending to `output`.
  bool Feed(std::string_view input, std::string& output);
  // True when the input so far ends exactly after a complete member (and
  // for no input at all).
  bool Complete() const;
  bool Failed() const { return failed_; }
  bool LimitExceeded() const { return limitExceeded_; }

 private:
  struct State;
  State* state_;
  const std::uint64_t limit_;
  std::uint64_t produced_ = 0;
  bool failed_ = false;
  bool limitExceeded_ = false;
  bool inMember_ = false;
  bool started_ = false;
};

}  // namespace qv::transport
