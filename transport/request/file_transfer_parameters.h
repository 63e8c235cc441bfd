#pragma once
// What a file-moving request needs besides the request: the direction and
// the local file.
#include <cstdint>
#include <string>

namespace qv::transport {

enum class FileTransferDirection : std::uint8_t { kUpload = 0, kDownload = 1 };

struct TFileTransferParameters {
  FileTransferDirection Direction = FileTransferDirection::kDownload;
  // A local path in the native form.
  std::string LocalFilePath;
  // Copied along with the others; nothing reads it.
  std::string Reserved;
};

}  // namespace qv::transport
