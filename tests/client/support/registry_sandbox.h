#pragma once
// Points the registry stand-in at an empty folder of its own for as long
// as it lives.
#include "platform/registry/registry.h"
#include "platform/system/environment.h"
#include "tests/client/support/scratch_folder.h"

namespace qv::testing {

class RegistrySandbox {
 public:
  RegistrySandbox() { qv::registry::ResetForTesting(); }
  ~RegistrySandbox() { qv::registry::ResetForTesting(); }
  RegistrySandbox(const RegistrySandbox&) = delete;
  RegistrySandbox& operator=(const RegistrySandbox&) = delete;

  const std::filesystem::path& folder() const { return folder_.path(); }

 private:
  ScratchFolder folder_;
  qv::sys::ScopedEnv root_{"QV_REGISTRY_ROOT", folder_.path().string()};
};

}  // namespace qv::testing
