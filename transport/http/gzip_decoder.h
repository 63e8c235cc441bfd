#pragma once
// Decompresses a gzip body (RFC 1952) as it arrives. Each member's trailer
// (CRC-32 and length) is checked; a body that ends inside a member, or
// that continues with anything but another member, is corrupt.
#include <string>
#include <string_view>

namespace qv::transport {

class GzipDecoder {
 public:
  GzipDecoder();
  ~GzipDecoder();
  GzipDecoder(const GzipDecoder&) = delete;
  GzipDecoder& operator=(const GzipDecoder&) = delete;

  // Appends the decompressed bytes of `input` to `output`; false once the
  // data is corrupt (and for every later call).
  bool Feed(std::string_view input, std::string& output);
  // True when the input so far ends exactly after a complete member (and
  // for no input at all).
  bool Complete() const;
  bool Failed() const { return failed_; }

 private:
  struct State;
  State* state_;
  bool failed_ = false;
  bool inMember_ = false;
  bool started_ = false;
};

}  // namespace qv::transport
