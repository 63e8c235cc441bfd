#pragma once
// Byte streams: the request body and the response of the HTTP component, and
// the upload streams its owners hand in (a file, a compound of streams).
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace qv::transport {

enum class SeekOrigin { kBeginning, kCurrent, kEnd };

class TStream {
 public:
  virtual ~TStream() = default;
  virtual std::int64_t Size() const = 0;
  virtual std::int64_t Position() const = 0;
  // The new position; a position outside the stream is clamped to it.
  virtual std::int64_t Seek(std::int64_t offset, SeekOrigin origin) = 0;
  // Bytes read, fewer than count only at the end.
  virtual std::size_t Read(void* buffer, std::size_t count) = 0;
  virtual std::size_t Write(const void* buffer, std::size_t count) = 0;
};

// A stream over bytes in memory that it owns.
class TMemoryStream final : public TStream {
 public:
  std::int64_t Size() const override { return static_cast<std::int64_t>(data_.size()); }
  std::int64_t Position() const override { return static_cast<std::int64_t>(position_); }
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
  std::size_t Read(void* buffer, std::size_t count) override;
  // Writes at the position, growing the stream as needed.
  std::size_t Write(const void* buffer, std::size_t count) override;

  // Empties the stream.
  void Clear();
  // Replaces the contents and rewinds.
  void Assign(std::string_view bytes);
  void Append(std::string_view bytes);
  std::string_view Bytes() const { return data_; }
  // Bytes from `offset` to the end (empty when offset is past it).
  std::string_view BytesFrom(std::int64_t offset) const;

 private:
  std::string data_;
  std::size_t position_ = 0;
};

}  // namespace qv::transport
