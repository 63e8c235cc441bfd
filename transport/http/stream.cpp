/*
 * Keeps bytes in one growable buffer with a single position shared by reading and writing. Every
 * method leaves position_ between 0 and the size of data_, and Read subtracts the two relying on
 * that.
 */
#include "transport/http/stream.h"

#include <algorithm>
#include <cstring>

namespace qv::transport {

std::int64_t TMemoryStream::Seek(std::int64_t offset, SeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == SeekOrigin::kCurrent) base = Position();
  if (origin == SeekOrigin::kEnd) base = Size();
  const std::int64_t target = std::clamp<std::int64_t>(base + offset, 0, Size());
  position_ = static_cast<std::size_t>(target);
  return target;
}

std::size_t TMemoryStream::Read(void* buffer, std::size_t count) {
  const std::size_t n = std::min(count, data_.size() - position_);
  if (n > 0) std::memcpy(buffer, data_.data() + position_, n);
  position_ += n;
  return n;
}

std::size_t TMemoryStream::Write(const void* buffer, std::size_t count) {
  if (count == 0) return 0;
  // Only the part past the end grows the buffer: 4 bytes written at position 8 of 10 make it 12
  // long.
  if (position_ + count > data_.size()) data_.resize(position_ + count);
  std::memcpy(data_.data() + position_, buffer, count);
  position_ += count;
  return count;
}

void TMemoryStream::Clear() {
  data_.clear();
  position_ = 0;
}

void TMemoryStream::Assign(std::string_view bytes) {
  data_.assign(bytes);
  position_ = 0;
}

void TMemoryStream::Append(std::string_view bytes) {
  data_.append(bytes);
  position_ = data_.size();
}

// The view points into data_, so a later change to the stream can leave it dangling.
std::string_view TMemoryStream::BytesFrom(std::int64_t offset) const {
  if (offset < 0 || static_cast<std::uint64_t>(offset) >= data_.size()) return {};
  return std::string_view(data_).substr(static_cast<std::size_t>(offset));
}

}  // namespace qv::transport
