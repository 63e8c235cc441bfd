#pragma once
// The file a download writes. With the chunked switch on, what is written
// is the chunk format of the answer's file part (a 4-byte big-endian
// length, that many bytes, and so on, ended by a length of 0): only the
// chunk contents reach the file, and the end chunk finishes the stream.
// Chunk headers may arrive split across writes.
#include <cstdint>
#include <string>

#include "transport/streams/file_stream.h"

namespace qv::transport {

class TChunkedFileWriteStream final : public TFileStream {
 public:
  // Creates the file empty (an existing one is replaced).
  explicit TChunkedFileWriteStream(std::string path) : TFileStream(std::move(path), Mode::kCreate) {}

  bool Chunked() const { return chunked_; }
  void SetChunked(bool chunked) { chunked_ = chunked; }
  // The end chunk was written; later bytes are refused (Write gives 0).
  bool Finished() const { return finished_; }
  // Bytes of the file itself (chunk headers not counted).
  std::int64_t FileBytes() const { return fileBytes_; }

  // The bytes consumed, chunk headers included: all of them until the end
  // chunk, none after it.
  std::size_t Write(const void* buffer, std::size_t count) override;

 private:
  bool chunked_ = false;
  bool finished_ = false;
  std::uint32_t bytesLeft_ = 0;
  unsigned char header_[4] = {};
  int headerFill_ = 0;
  std::int64_t fileBytes_ = 0;
};

}  // namespace qv::transport
