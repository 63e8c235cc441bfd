#pragma once
// Settings and registry of a benchmark's own in a new temporary folder, so
// that the machine's are not touched, with calls going straight to the
// gateway as the plain POST goes; the folder goes with the object.
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "shared/settings/transport_registry.h"

namespace qv::bench {

class PrivateSettings {
 public:
  // The folder's name starts with prefix.
  explicit PrivateSettings(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "_XXXXXX")).string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no temporary folder");
    root_ = pattern;
    setenv("QV_REGISTRY_ROOT", root_.c_str(), 1);
    setenv("QV_WINDOWS_DIR", root_.c_str(), 1);
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "ALL_PROXY", "all_proxy"})
      unsetenv(name);
    qv::shared::WriteProductRegValue(u"WEB", u"UseIEProxy", u"N");
    qv::shared::WriteProductRegValue(u"WEB", u"ByPathProxy", u"Y");
  }
  ~PrivateSettings() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }
  PrivateSettings(const PrivateSettings&) = delete;
  PrivateSettings& operator=(const PrivateSettings&) = delete;

  const std::string& Root() const { return root_; }

 private:
  std::string root_;
};

}  // namespace qv::bench
