// A download's answer: the "X-QV-Content-Length" header says how many
// bytes hold the framed answer, and the rest is the file, in the chunk
// format when "X-QV-Transfer-Encoding: chunked" says so (4-byte big-endian
// lengths, ended by a length of 0), split wherever the network split it.
// The input's first line is the header value; the first byte of the rest
// picks the split.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/scratch_file.h"
#include "platform/text/utf.h"
#include "transport/request/header_list.h"
#include "transport/streams/chunked_file_write_stream.h"

namespace {

const std::string& FilePath() { return qv::fuzz::ScratchFile("qv_download_fuzz"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv::transport;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t newline = input.find('\n');
  const std::string_view value = input.substr(0, newline);
  std::string_view body = newline == std::string_view::npos ? std::string_view() : input.substr(newline + 1);

  HeaderLines lines = {u"Content-Type: application/octet-stream",
                       u"X-QV-Content-Length:" + qv::text::Utf8ToUtf16(value), u"X-QV-Transfer-Encoding: chunked"};
  (void)HeaderValue(lines, u"X-QV-Content-Length");
  const std::int64_t recordSize = HeaderNumber(lines, u"X-QV-Content-Length");
  if (recordSize < 0 && HeaderValue(lines, u"X-QV-Content-Length").empty()) __builtin_trap();

  if (body.empty()) return 0;
  const std::size_t step = 1 + static_cast<unsigned char>(body[0]);
  body.remove_prefix(1);
  if (recordSize > 0) body.remove_prefix(std::min<std::uint64_t>(static_cast<std::uint64_t>(recordSize), body.size()));

  TChunkedFileWriteStream stream(FilePath());
  stream.SetChunked(true);
  std::size_t consumed = 0;
  for (std::size_t at = 0; at < body.size(); at += step) {
    const std::string_view piece = body.substr(at, step);
    const std::size_t taken = stream.Write(piece.data(), piece.size());
    if (taken > piece.size()) __builtin_trap();
    consumed += taken;
    if (stream.Finished() && taken < piece.size()) break;
  }
  if (stream.FileBytes() < 0 || static_cast<std::uint64_t>(stream.FileBytes()) > consumed) __builtin_trap();
  return 0;
}
