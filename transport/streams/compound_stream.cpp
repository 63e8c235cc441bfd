/*
 * Presents several owned streams as one, with a single position made of the current stream's index
 * and that stream's own position. Seek finds the stream that holds the target, and Read moves on
 * when the current one is exhausted. Sizes are asked for each time rather than stored.
 */
#include "transport/streams/compound_stream.h"

#include "transport/streams/stream_error.h"

namespace qv::transport {

void TCompoundStream::Add(std::unique_ptr<TStream> stream) {
  stream->Seek(0, SeekOrigin::kBeginning);
  streams_.push_back(std::move(stream));
}

std::int64_t TCompoundStream::Size() const {
  std::int64_t size = 0;
  for (const auto& stream : streams_) size += stream->Size();
  return size;
}

std::int64_t TCompoundStream::Position() const {
  if (streams_.empty()) return 0;
  std::int64_t position = 0;
  // Streams before the current one count in full, wherever they themselves stand.
  for (std::size_t i = 0; i < current_; ++i) position += streams_[i]->Size();
  return position + streams_[current_]->Position();
}

std::int64_t TCompoundStream::Seek(std::int64_t offset, SeekOrigin origin) {
  if (streams_.empty()) return 0;
  std::int64_t target = offset;
  if (origin == SeekOrigin::kCurrent) target = Position() + offset;
  if (origin == SeekOrigin::kEnd) target = Size() + offset;
  if (target < 0) target = 0;
  for (std::size_t i = 0; i < streams_.size(); ++i) {
    const std::int64_t size = streams_[i]->Size();
    // With sizes 10 and 20, target 15 becomes position 5 of the second stream. Target 10 stays at
    // the end of the first, and the next Read steps over. The last stream takes any excess, cut to
    // its size.
    if (target <= size || i + 1 == streams_.size()) {
      current_ = i;
      streams_[i]->Seek(target < size ? target : size, SeekOrigin::kBeginning);
      // The streams after the current one are read from their start.
      for (std::size_t j = i + 1; j < streams_.size(); ++j) streams_[j]->Seek(0, SeekOrigin::kBeginning);
      break;
    }
    target -= size;
  }
  return Position();
}

std::size_t TCompoundStream::Read(void* buffer, std::size_t count) {
  std::size_t done = 0;
  while (done < count && current_ < streams_.size()) {
    done += streams_[current_]->Read(static_cast<char*>(buffer) + done, count - done);
    if (done == count || current_ + 1 >= streams_.size()) break;
    // A short read before the stream's end returns what came; moving on here would skip the rest.
    if (streams_[current_]->Position() < streams_[current_]->Size()) break;
    ++current_;
    streams_[current_]->Seek(0, SeekOrigin::kBeginning);
  }
  return done;
}

std::size_t TCompoundStream::Write(const void*, std::size_t) {
  throw EStreamError("Can't write to a read-only stream.");
}

}  // namespace qv::transport
