#pragma once
// A read-only stream over an ordered list of streams that it owns: an
// upload body made of the request text followed by the file, read without
// copying the file into memory.
#include <cstdint>
#include <memory>
#include <vector>

#include "transport/http/stream.h"

namespace qv::transport {

class TCompoundStream final : public TStream {
 public:
  // Rewinds the stream and appends it.
  void Add(std::unique_ptr<TStream> stream);

  std::int64_t Size() const override;
  std::int64_t Position() const override;
  // Positions outside the whole are clamped to it.
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
  // Reads on into the following streams until `count` bytes came or every
  // stream is at its end.
  std::size_t Read(void* buffer, std::size_t count) override;
  // Raises EStreamError "Can't write to a read-only stream.".
  std::size_t Write(const void* buffer, std::size_t count) override;

 private:
  std::vector<std::unique_ptr<TStream>> streams_;
  std::size_t current_ = 0;
};

}  // namespace qv::transport
