/*
 * Reads the server's folder mappings into a sorted list and translates paths in both directions by
 * prefix. Loading builds the list locally and swaps it in under the mutex; each translation works
 * on its own copy, so a reload never changes a list being walked. The translations consult the
 * list alone, not the UNIX flag.
 */
#include "flatapi/paths/path_resolution.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>

#include "flatapi/call_log/call_log.h"

namespace qv::flatapi {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasDotDotStep(std::string_view path) {
  std::size_t start = 0;
  // The bound includes path.size() so that an empty last step is still a valid substr; "C:\a\..\b"
  // splits into "C:", "a" and "..", and stops there with true. A name such as "a..b" is no match.
  while (start <= path.size()) {
    std::size_t end = start;
    while (end < path.size() && !IsSeparator(path[end])) ++end;
    if (path.substr(start, end - start) == "..") return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

// "C:work" is refused because it depends on the drive's current folder. The length check comes
// before the reads of [1] and [2].
bool AcceptableClientPath(std::string_view client_path) {
  const bool absolute = (!client_path.empty() && IsSeparator(client_path[0])) ||
                        (client_path.size() >= 3 && std::isalpha(static_cast<unsigned char>(client_path[0])) &&
                         client_path[1] == ':' && IsSeparator(client_path[2]));
  return absolute && !HasDotDotStep(client_path);
}

CPathResolution& CPathResolution::Instance() {
  static CPathResolution instance;
  return instance;
}

bool CPathResolution::DetectUnixServer(const ServerParams& params) {
  const bool unix_server = params("UNIX_SERVER") == "Y";
  {
    std::lock_guard<qv::locks::Mutex> hold(mutex_);
    unix_server_ = unix_server;
  }
  // Runs after the lock is released, since LoadFolderMappings takes the same mutex and calls the
  // server.
  if (unix_server) LoadFolderMappings(params);
  return unix_server;
}

bool CPathResolution::IsUnixServer() const {
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  return unix_server_;
}

std::vector<std::pair<std::string, std::string>> CPathResolution::Mappings() const {
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  return mappings_;
}

void CPathResolution::LoadFolderMappings(const ServerParams& params) {
  CallLog().LogStarted(u"get_paths_from_server");
  std::vector<std::pair<std::string, std::string>> mappings;
  for (int number = 0;; ++number) {
    // Checked before asking, so numbers 0 to 999 are requested and skipped entries count too.
    if (number == kMostFolderMappings) {
      CallLog().Log("Folder mappings after the first " + std::to_string(kMostFolderMappings) + " ignored");
      break;
    }
    const std::string value = params("FOLDER_MAPPING_" + std::to_string(number));
    if (value.empty()) break;
    const std::size_t arrow = value.find("->");
    if (arrow == std::string::npos) {
      CallLog().Log("Folder mapping without \"->\" ignored: " + value);
      continue;
    }
    std::string client = value.substr(arrow + 2);
    // Also catches a value ending in "->", whose client part is empty.
    if (!AcceptableClientPath(client)) {
      CallLog().Log("Folder mapping to a client path that is not absolute or steps up ignored: " + value);
      continue;
    }
    mappings.emplace_back(value.substr(0, arrow), std::move(client));
  }
  // A prefix sorts before longer paths that start with it, so the backward walk in
  // ServerToClientPath meets "/data/proj" before "/data". Stability lets the higher number win
  // among equal server paths.
  std::stable_sort(mappings.begin(), mappings.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  {
    std::lock_guard<qv::locks::Mutex> hold(mutex_);
    mappings_.swap(mappings);
  }
  CallLog().LogEnded(u"get_paths_from_server");
}

std::string CPathResolution::ServerToClientPath(std::string_view path) const {
  const auto mappings = Mappings();
  for (auto it = mappings.rbegin(); it != mappings.rend(); ++it) {
    if (path.substr(0, it->first.size()) != it->first) continue;
    std::string mapped = it->second + std::string(path.substr(it->first.size()));
    std::replace(mapped.begin(), mapped.end(), '/', '\\');
    return mapped;
  }
  return std::string(path);
}

std::string CPathResolution::ClientToServerPath(std::string_view path) const {
  const auto mappings = Mappings();
  for (auto it = mappings.rbegin(); it != mappings.rend(); ++it) {
    // An empty prefix would match every path.
    if (it->second.empty() || path.substr(0, it->second.size()) != it->second) continue;
    return it->first + std::string(path.substr(it->second.size()));
  }
  return std::string(path);
}

void CPathResolution::ServerToClientPathBuffer(const char* path, int* size, char* buffer) const {
  const std::string mapped = ServerToClientPath(path ? std::string_view(path) : std::string_view());
  if (size == nullptr) return;
  // With *size at 5 and 10 mapped characters, 4 bytes and a NUL are written and *size becomes 11,
  // which tells the caller the room needed. Zero or less must not reach the cast below, where
  // *size - 1 would turn into a huge count.
  if (buffer != nullptr && *size > 0) {
    const std::size_t n = std::min(mapped.size(), static_cast<std::size_t>(*size - 1));
    std::memcpy(buffer, mapped.data(), n);
    buffer[n] = '\0';
  }
  *size = static_cast<int>(mapped.size() + 1);
}

void CPathResolution::Clear() {
  std::lock_guard<qv::locks::Mutex> hold(mutex_);
  mappings_.clear();
  unix_server_ = false;
}

}  // namespace qv::flatapi
