#pragma once
// A stream over a file of the local file system: opened for reading (the
// file an upload sends) or created empty for writing (the file a download
// fills). Failures raise EFOpenError or EWriteError; nothing is ever
// dropped without a word.
#include <cstdint>
#include <string>

#include "transport/http/stream.h"

namespace qv::transport {

class TFileStream : public TStream {
 public:
  enum class Mode {
    kOpenRead,  // an existing file, read only
    kCreate,    // a new empty file (an existing one is replaced), write only
  };

  TFileStream(std::string path, Mode mode);
  ~TFileStream() override;
  TFileStream(const TFileStream&) = delete;
  TFileStream& operator=(const TFileStream&) = delete;

  const std::string& Path() const { return path_; }

  std::int64_t Size() const override;
  std::int64_t Position() const override { return position_; }
  std::int64_t Seek(std::int64_t offset, SeekOrigin origin) override;
  std::size_t Read(void* buffer, std::size_t count) override;
  std::size_t Write(const void* buffer, std::size_t count) override;

 protected:
  // Writes every byte or raises.
  void WriteAll(const void* buffer, std::size_t count);

 private:
  std::string path_;
  Mode mode_;
  int fd_ = -1;
  std::int64_t position_ = 0;
};

}  // namespace qv::transport
