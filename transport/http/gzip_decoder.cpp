#include "transport/http/gzip_decoder.h"

#include <zlib.h>

#include <cstring>

namespace qv::transport {

struct GzipDecoder::State {
  z_stream stream;
};

GzipDecoder::GzipDecoder(std::uint64_t limit) : state_(new State), limit_(limit) {
  std::memset(&state_->stream, 0, sizeof state_->stream);
  // 16 + window bits: gzip framing only (no zlib or raw deflate).
  if (inflateInit2(&state_->stream, 16 + MAX_WBITS) != Z_OK) failed_ = true;
}

GzipDecoder::~GzipDecoder() {
  inflateEnd(&state_->stream);
  delete state_;
}

bool GzipDecoder::Feed(std::string_view input, std::string& output) {
  return Feed(input, [&output](std::string_view piece) { output.append(piece); });
}

bool GzipDecoder::Feed(std::string_view input, const std::function<void(std::string_view piece)>& sink) {
  if (failed_) return false;
  z_stream& z = state_->stream;
  unsigned char buffer[kPieceSize];
  while (!input.empty()) {
    if (!inMember_) {
      // A member may only be followed by another member.
      if (started_ && static_cast<unsigned char>(input.front()) != 0x1F) {
        failed_ = true;
        return false;
      }
      if (started_ && inflateReset(&z) != Z_OK) {
        failed_ = true;
        return false;
      }
      inMember_ = true;
      started_ = true;
    }
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.data()));
    const std::size_t chunk = std::min<std::size_t>(input.size(), 1u << 30);
    z.avail_in = static_cast<uInt>(chunk);
    int status = Z_OK;
    do {
      z.next_out = buffer;
      z.avail_out = sizeof buffer;
      status = inflate(&z, Z_NO_FLUSH);
      if (status != Z_OK && status != Z_STREAM_END && status != Z_BUF_ERROR) {
        failed_ = true;
        return false;
      }
      const std::size_t made = sizeof buffer - z.avail_out;
      if (made > limit_ - produced_) {
        failed_ = true;
        limitExceeded_ = true;
        return false;
      }
      produced_ += made;
      if (made > 0) sink(std::string_view(reinterpret_cast<const char*>(buffer), made));
      if (status == Z_BUF_ERROR && z.avail_in > 0 && z.avail_out > 0) {
        failed_ = true;
        return false;
      }
    } while (status != Z_STREAM_END && (z.avail_in > 0 || z.avail_out == 0));
    const std::size_t used = chunk - z.avail_in;
    input.remove_prefix(used);
    if (status == Z_STREAM_END) inMember_ = false;
  }
  return true;
}

bool GzipDecoder::Complete() const { return !failed_ && !inMember_; }

}  // namespace qv::transport
