/*
 * Writes a download to a part file, which Commit renames onto the target and the destructor
 * removes if uncommitted.
 */
#include "transport/request/download_target.h"

#include <errno.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "transport/streams/stream_error.h"

namespace qv::transport {
namespace {

// The counter separates downloads within a process, the process id those of different processes:
// "a.txt" in process 120 first gives "a.txt.120.1.part".
std::string PartPath(const std::string& path) {
  static std::atomic<unsigned> counter{0};
  return path + "." + std::to_string(::getpid()) + "." + std::to_string(++counter) + ".part";
}

}  // namespace

TDownloadTarget::TDownloadTarget(std::string path) : path_(std::move(path)), partPath_(PartPath(path_)) {}

TDownloadTarget::~TDownloadTarget() {
  stream_.reset();
  if (!committed_ && !partPath_.empty()) ::unlink(partPath_.c_str());
}

TChunkedFileWriteStream& TDownloadTarget::Stream() {
  if (!stream_) stream_ = std::make_unique<TChunkedFileWriteStream>(partPath_);
  return *stream_;
}

void TDownloadTarget::Commit() {
  Stream();  // an answer without file bytes still makes an (empty) file
  // The stream is freed before the rename, so nothing is written through it afterwards.
  stream_.reset();
  if (::rename(partPath_.c_str(), path_.c_str()) != 0)
    throw EStreamError("Cannot create file \"" + path_ + "\". " + std::strerror(errno));
  committed_ = true;
}

}  // namespace qv::transport
