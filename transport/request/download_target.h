#pragma once
// The local file a download fills. The bytes go to a new file beside it,
// which replaces the target only once the whole file has arrived: a
// download that fails half way leaves the earlier file as it was, and no
// partial file where callers look for the complete one.
#include <memory>
#include <string>

#include "transport/streams/chunked_file_write_stream.h"

namespace qv::transport {

class TDownloadTarget {
 public:
  explicit TDownloadTarget(std::string path);
  // Removes the new file unless it was committed.
  ~TDownloadTarget();
  TDownloadTarget(const TDownloadTarget&) = delete;
  TDownloadTarget& operator=(const TDownloadTarget&) = delete;

  const std::string& Path() const { return path_; }
  // Made on first use; raises EFOpenError when it cannot be.
  TChunkedFileWriteStream& Stream();
  bool Created() const { return stream_ != nullptr; }
  // Moves the new file onto the target; raises EStreamError when it cannot.
  void Commit();

 private:
  std::string path_;
  std::string partPath_;
  std::unique_ptr<TChunkedFileWriteStream> stream_;
  bool committed_ = false;
};

}  // namespace qv::transport
