#pragma once
// Fixtures of the HTTP client's tests: a captured debug log, a registry in
// a temporary folder, environment variables, temporary folders and request
// records the gateway accepts.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/system/environment.h"
#include "transport/http/http_log.h"

namespace qv::transport::testing {

class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::u16string> Lines() const;
  // Lines that begin with the text.
  std::size_t Count(std::u16string_view prefix) const;
  // True when some line contains the text (UTF-8 or UTF-16).
  bool Contains(std::u16string_view text) const;
  bool Contains(std::string_view utf8) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::u16string> lines_;
  HttpLogSink previous_;
};

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

// Sets (or, with nullopt, removes) an environment variable while it lives.
using qv::sys::ScopedEnv;

// A registry of its own in a temporary folder while it lives.
class ScopedRegistry {
 public:
  ScopedRegistry();
  ~ScopedRegistry();
  ScopedRegistry(const ScopedRegistry&) = delete;
  ScopedRegistry& operator=(const ScopedRegistry&) = delete;

  void SetString(HKEY root, std::u16string_view key, std::u16string_view name, std::u16string_view value);
  void SetDword(HKEY root, std::u16string_view key, std::u16string_view name, std::uint32_t value);
  void SetBinary(HKEY root, std::u16string_view key, std::u16string_view name, const std::vector<std::uint8_t>& bytes);
  // Under the product's "WEB" section of the current user.
  void SetWeb(std::u16string_view name, std::u16string_view value, std::u16string_view section = u"WEB");
  void SetWebDword(std::u16string_view name, std::uint32_t value);

 private:
  TempFolder folder_;
  ScopedEnv root_;
};

// A request record of the gateway's protocol for a function, as UTF-8.
std::string RequestBody(std::u16string_view function, std::u16string_view guid = u"0F8FAD5B-D9CB-469F-A165-70867728950E");

}  // namespace qv::transport::testing
