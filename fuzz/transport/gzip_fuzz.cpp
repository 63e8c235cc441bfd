// The gzip decoder takes compressed answers as the network splits them:
// corrupt data must fail cleanly, and what zlib compressed must come back
// whole, whatever the split. The first byte picks the split and whether
// the rest is taken as it is or compressed first.
#include <zlib.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "transport/http/gzip_decoder.h"

namespace {

std::string Gzip(std::string_view bytes) {
  z_stream z{};
  if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) __builtin_trap();
  std::string out(deflateBound(&z, bytes.size()) + 32, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  if (deflate(&z, Z_FINISH) != Z_STREAM_END) __builtin_trap();
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// Feeds in pieces of `step` bytes; the output of each piece is kept only
// when `keep` (a bomb must not grow the fuzzer's memory).
bool Decode(std::string_view input, std::size_t step, bool keep, std::string& all) {
  qv::transport::GzipDecoder decoder;
  for (std::size_t at = 0; at < input.size(); at += step) {
    std::string piece;
    if (!decoder.Feed(input.substr(at, step), piece)) {
      if (!decoder.Failed()) __builtin_trap();
      return false;
    }
    if (keep) all += piece;
  }
  return decoder.Complete();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t step = 1 + (data[0] >> 1);
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string all;
  if (data[0] & 1) {
    const std::string compressed = Gzip(rest);
    if (!Decode(compressed, step, true, all) || all != rest) __builtin_trap();
  } else {
    (void)Decode(rest, step, false, all);
  }
  return 0;
}
