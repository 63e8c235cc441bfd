#pragma once
// Server folders mapped to client folders when the server runs on UNIX
// (CPathResolution). The server lists its mappings as parameters
// "FOLDER_MAPPING_0", "FOLDER_MAPPING_1", ... up to the first empty one,
// each "server path->client path".
//
// A mapping is split at its first "->", not at its first minus sign, so a
// server path holding "-" maps whole. A client path that is not absolute
// ("\\server\share", "X:\", "/") or holds a ".." step is ignored and logged:
// it would send the client's files somewhere the server did not mean.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "flatapi/paths/server_params.h"
#include "platform/locks/ranked.h"

namespace qv::flatapi {

inline constexpr int kMostFolderMappings = 1000;

class CPathResolution {
 public:
  // The process's one instance, from load to unload.
  static CPathResolution& Instance();

  // The server's "UNIX_SERVER" equal to "Y" (case-sensitive); when it is,
  // the mappings are loaded again.
  bool DetectUnixServer(const ServerParams& params);
  // At most kMostFolderMappings numbers are read: a server answering every
  // number would otherwise hold the connect for ever.
  void LoadFolderMappings(const ServerParams& params);
  bool IsUnixServer() const;
  // server path, client path; sorted by server path.
  std::vector<std::pair<std::string, std::string>> Mappings() const;

  // The last mapping whose server path starts the path (case-sensitive)
  // gives its client path and the rest, every "/" turned into "\";
  // unmapped paths pass unchanged.
  std::string ServerToClientPath(std::string_view path) const;
  // The last mapping whose (non-empty) client path starts the path gives
  // its server path and the rest, slashes unchanged.
  std::string ClientToServerPath(std::string_view path) const;
  // ServerToClientPath into a caller's buffer: at most *size - 1 bytes and
  // a NUL; *size becomes the mapped text's length + 1. Null pointers are
  // skipped.
  void ServerToClientPathBuffer(const char* path, int* size, char* buffer) const;

  void Clear();

 private:
  // Part of the process state: held only to read or replace the fields,
  // never while the server is asked.
  mutable qv::locks::Mutex mutex_{qv::locks::Rank::kLeaf, "flat API path resolution"};
  std::vector<std::pair<std::string, std::string>> mappings_;
  bool unix_server_ = false;
};

// Whether a mapping's client path may be used (see above).
bool AcceptableClientPath(std::string_view client_path);

}  // namespace qv::flatapi
