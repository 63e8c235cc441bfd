/*
 * Wraps a POSIX descriptor that the object owns from constructor to destructor. The mode fixes the
 * direction: Read gives nothing on a created file, and WriteAll throws on one opened for reading.
 * Both loop over partial transfers and interrupted calls, and move the tracked position that
 * Position reports without a system call.
 */
#include "transport/streams/file_stream.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "transport/streams/stream_error.h"

namespace qv::transport {
namespace {

std::string Reason() { return std::strerror(errno); }

}  // namespace

TFileStream::TFileStream(std::string path, Mode mode) : path_(std::move(path)), mode_(mode) {
  if (mode_ == Mode::kCreate) {
    // A file that was there is replaced, never appended to or merged.
    if (::unlink(path_.c_str()) != 0 && errno != ENOENT)
      throw EFOpenError("Cannot create file \"" + path_ + "\". " + Reason());
    // O_EXCL makes this fail if something took the path after the unlink, instead of opening it.
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) throw EFOpenError("Cannot create file \"" + path_ + "\". " + Reason());
  } else {
    fd_ = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) throw EFOpenError("Cannot open file \"" + path_ + "\". " + Reason());
    struct stat info {};
    // Opening a directory read-only succeeds, so it has to be refused here.
    if (::fstat(fd_, &info) == 0 && S_ISDIR(info.st_mode)) {
      ::close(fd_);
      // A throwing constructor runs no destructor, hence the close by hand.
      fd_ = -1;
      throw EFOpenError("Cannot open file \"" + path_ + "\". Is a directory");
    }
  }
}

TFileStream::~TFileStream() {
  if (fd_ >= 0) ::close(fd_);
}

std::int64_t TFileStream::Size() const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return 0;
  return static_cast<std::int64_t>(info.st_size);
}

std::int64_t TFileStream::Seek(std::int64_t offset, SeekOrigin origin) {
  std::int64_t base = 0;
  if (origin == SeekOrigin::kCurrent) base = position_;
  if (origin == SeekOrigin::kEnd) base = Size();
  // In a 100-byte file, 20 past the end gives 100 when reading but 120 when creating, where a
  // later write leaves a gap of zeros.
  const std::int64_t target = std::clamp<std::int64_t>(base + offset, 0, mode_ == Mode::kCreate ? INT64_MAX : Size());
  const off_t at = ::lseek(fd_, static_cast<off_t>(target), SEEK_SET);
  // A failed seek leaves the position as it was.
  if (at >= 0) position_ = at;
  return position_;
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
  if (mode_ != Mode::kOpenRead) return 0;
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::read(fd_, static_cast<char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw EStreamError("Stream read error: " + path_ + ". " + Reason());
    // End of file: the caller gets fewer bytes than asked for, or 0.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  position_ += static_cast<std::int64_t>(done);
  return done;
}

std::size_t TFileStream::Write(const void* buffer, std::size_t count) {
  WriteAll(buffer, count);
  return count;
}

// Kept apart from the virtual Write so that a derived stream can write only part of what it is
// given.
void TFileStream::WriteAll(const void* buffer, std::size_t count) {
  if (mode_ != Mode::kCreate) throw EWriteError("Stream write error: " + path_ + " is open for reading");
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::write(fd_, static_cast<const char*>(buffer) + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    // A result of 0 counts as failure too, since retrying it could loop forever.
    if (n <= 0) throw EWriteError("Stream write error: " + path_ + ". " + Reason());
    done += static_cast<std::size_t>(n);
  }
  position_ += static_cast<std::int64_t>(done);
}

}  // namespace qv::transport
