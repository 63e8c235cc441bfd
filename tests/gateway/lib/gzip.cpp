/*
 * Compresses and expands whole in-memory byte strings with zlib, throwing std::runtime_error when
 * zlib cannot finish the stream.
 */
#include "tests/gateway/lib/gzip.h"

#include <zlib.h>

#include <stdexcept>

namespace qv::gateway {
namespace {

// 15 is zlib's largest window, 2^15 = 32768 bytes; both directions must agree on the wrapper.
constexpr int kGzipWindow = 15 + 16;  // 16 selects the gzip wrapper

}  // namespace

std::string Gzip(std::string_view bytes) {
  z_stream zs{};
  if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kGzipWindow, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2 failed");
  }
  std::string out;
  // deflateBound covers the worst case, so the single Z_FINISH call below has room to reach
  // Z_STREAM_END.
  out.resize(deflateBound(&zs, static_cast<uLong>(bytes.size())) + 32);
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  zs.avail_in = static_cast<uInt>(bytes.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  const int rc = deflate(&zs, Z_FINISH);
  // total_out is read while the stream is still live, and the state is freed before the check so
  // that a throw does not leak it.
  out.resize(zs.total_out);
  deflateEnd(&zs);
  if (rc != Z_STREAM_END) throw std::runtime_error("deflate failed");
  return out;
}

std::string Gunzip(std::string_view bytes) {
  z_stream zs{};
  if (inflateInit2(&zs, kGzipWindow) != Z_OK) throw std::runtime_error("inflateInit2 failed");
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  zs.avail_in = static_cast<uInt>(bytes.size());
  std::string out;
  char buffer[16384];
  int rc = Z_OK;
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(buffer);
    zs.avail_out = sizeof buffer;
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append(buffer, sizeof buffer - zs.avail_out);
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;
  }
  inflateEnd(&zs);
  // Empty or truncated input ends in Z_BUF_ERROR and lands here, as does damaged data.
  if (rc != Z_STREAM_END) throw std::runtime_error("corrupt gzip stream");
  return out;
}

}  // namespace qv::gateway
