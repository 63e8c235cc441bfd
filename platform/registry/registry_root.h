#pragma once
// Where the hive files live.
#include <string>

namespace qv::registry {

// QV_REGISTRY_ROOT, else $XDG_CONFIG_HOME/quorvane/registry (when that is an
// absolute path), else $HOME/.config/quorvane/registry, else the same below
// the account's home folder.
std::string RegistryRootFolder();

}  // namespace qv::registry
