/*
 * Creates the folder, points QV_REGISTRY_ROOT at it and removes it at exit.
 */
#include "tests/platform/com/support/registry_sandbox.h"

#include <stdlib.h>

#include <filesystem>

namespace qv::com::testing {
namespace {

class Sandbox {
 public:
  Sandbox() {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv-com-registry-XXXXXX").string();
    // mkdtemp writes the real name into pattern. If it fails, folder_ stays empty and nothing is
    // removed later.
    if (mkdtemp(pattern.data())) folder_ = pattern;
    setenv("QV_REGISTRY_ROOT", folder_.c_str(), 1);
  }
  ~Sandbox() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
};

Sandbox& TheSandbox() {
  // Built on first use, so initialisers in other files may ask for it too.
  static Sandbox sandbox;
  return sandbox;
}

// Before main, so before any test.
[[maybe_unused]] const bool kInstalled = (TheSandbox(), true);

}  // namespace

const std::string& RegistrySandboxFolder() { return TheSandbox().folder(); }

}  // namespace qv::com::testing
