#pragma once
// The gateway's file repository: a per-test folder stands for one server
// folder (for example "\\srv\repo"); the repository functions list, take,
// send and delete files below it. A ROOT that is not below the server
// folder, and any name that would leave it, is refused with a server
// error, so a test never writes outside its folder.
#include <filesystem>
#include <mutex>
#include <string>

#include "tests/gateway/lib/gateway.h"

namespace qv::gateway {

class RepositoryServer {
 public:
  // Serves ListRepositoryFiles, UploadRepositoryFiles,
  // DownloadRepositoryFiles and DeleteRepositoryFiles on the gateway; a
  // list holds the files its FILTER_SERVER names (a name is a file or a
  // folder with all it holds; a pattern, everything); a delete removes
  // what its FILTER selects, read in the filter syntax as the server reads
  // it (',' between items, patterns, "-r", "-x"), so "-r *.*" empties
  // ROOT.
  RepositoryServer(Gateway& gateway, std::filesystem::path sandbox, std::u16string serverFolder);

  // The local folder of a server path below the server folder (created);
  // throws for any other path.
  std::filesystem::path FolderOf(const std::u16string& root) const;

  // Downloads from now on stop after the first byte of their body until
  // the test opens this gate of the gateway (Gateway::OpenGate).
  void HoldDownloadsAt(std::string gate);
  // Uploads from now on are stored, and their answer then stops after its
  // first byte until the test opens this gate.
  void HoldUploadsAt(std::string gate);

 private:
  Reply List(const GatewayRequest& request);
  Reply Upload(const GatewayRequest& request);
  Reply Download(const GatewayRequest& request);
  Reply Delete(const GatewayRequest& request);

  std::filesystem::path sandbox_;
  std::u16string serverFolder_;
  std::mutex lock_;
  std::string downloadGate_;  // under lock_
  std::string uploadGate_;    // under lock_
};

}  // namespace qv::gateway
